/*
 * Advances one device from connection to a stable shared space, one Step per frame. A host gathers
 * points into a map; a client matches the points it sees against that map and fits a rigid
 * transform. Results wait in _builtMap and _pendingAlignment until the caller takes them. After
 * taking an alignment the caller must move the origin and call AlignmentApplied before the next
 * Step, because Stabilizing compares seen points directly with the host's positions. Time, matches
 * and baseline stand still while Limited.
 */
#include "arplatform/sharedar/colocalizer.h"

#include <cmath>
#include <utility>

#include "arplatform/sharedar/rigid_alignment.h"
#include "engine/core/mathf.h"

namespace arplatform {

using engine::Matrix4x4;
using engine::Quaternion;
using engine::Vector3;

void Colocalizer::Reset() {
  _state = PeerState::Unknown;
  _beforeLimited = PeerState::Unknown;
  _isHost = false;
  _aligned = false;
  _markerMode = false;
  _stateSeconds = _attemptSeconds = _calmSeconds = 0.0;
  _previousPose.reset();
  _baseline = 0.0f;
  _seen.clear();
  _seenOrder.clear();
  _hostMap.clear();
  _alignmentError = 0.0;
  _pendingAlignment.reset();
  _builtMap.reset();
}

void Colocalizer::Connect(bool isHost) {
  Reset();
  _isHost = isHost;
  Enter(PeerState::Initializing);
}

void Colocalizer::SetHostMap(std::vector<MapPoint> points) {
  if (_isHost) return;
  _hostMap.clear();
  // When an identifier occurs twice, the later position wins.
  for (const MapPoint& p : points) _hostMap[p.identifier] = p.position;
}

bool Colocalizer::hasSharedSpace() const {
  if (_state == PeerState::Unknown) return false;
  return _isHost || _aligned;
}

// Clears the progress that belongs to the state being entered. _attemptSeconds is left alone on
// purpose of the time-out: repeated localizing attempts draw on the same allowance until Reset.
void Colocalizer::Enter(PeerState state) {
  if (state != PeerState::Limited) _stateSeconds = 0.0;
  if (state == PeerState::Stabilizing) {
    _stabilizingErrorSum = 0.0;
    _stabilizingErrorCount = 0;
  }
  if (state == PeerState::Localizing || state == PeerState::WaitingForLocalizationData) {
    _seen.clear();
    _seenOrder.clear();
    _baseline = 0.0f;
  }
  _state = state;
}

void Colocalizer::Force(PeerState state) {
  if (state == PeerState::Limited) {
    // Keeps the state to return to when already Limited; overwriting it with Limited would leave
    // no way back.
    if (_state != PeerState::Limited) _beforeLimited = _state;
    _calmSeconds = 0.0;
  }
  if (state == PeerState::Stable) _aligned = true;
  if (state == PeerState::Unknown) {
    // Reset clears the host flag, so it is saved and put back: the role survives a forced Unknown.
    bool host = _isHost;
    Reset();
    _isHost = host;
    return;
  }
  Enter(state);
}

void Colocalizer::StartMarkerHost() {
  if (!_isHost || _state == PeerState::Unknown || _state == PeerState::Failed) return;
  _markerMode = true;
  // A host that is already Stable stays so rather than stabilizing again.
  if (_state != PeerState::Stable) Enter(PeerState::Stabilizing);
}

void Colocalizer::StartFromExternalAlignment() {
  if (_isHost || _state == PeerState::Unknown || _state == PeerState::Failed) return;
  // Marker mode also turns off the map comparison in StepStabilizing, since this alignment did not
  // come from the host's map.
  _markerMode = true;
  AlignmentApplied();
  Enter(PeerState::Stabilizing);
}

// Empties the slot as it reads it, so an alignment is handed out only once.
std::optional<Matrix4x4> Colocalizer::TakeAlignment() { return std::exchange(_pendingAlignment, std::nullopt); }

void Colocalizer::AlignmentApplied() {
  _aligned = true;
  _previousPose.reset();  // the camera jumps with the origin; that is no motion
}

std::optional<std::vector<MapPoint>> Colocalizer::TakeBuiltMap() { return std::exchange(_builtMap, std::nullopt); }

bool Colocalizer::InRange(const Matrix4x4& cameraPose, Vector3 p) const {
  float d = (p - cameraPose.GetPosition()).magnitude();
  return d >= _settings.minDistanceMetres && d <= _settings.maxDistanceMetres;
}

float Colocalizer::SidewaysTravel(const Matrix4x4& cameraPose) const {
  if (!_previousPose) return 0.0f;
  Vector3 move = cameraPose.GetPosition() - _previousPose->GetPosition();
  Vector3 forward = cameraPose.MultiplyVector(Vector3::forward()).normalized();
  // Removes the part of the move along the viewing direction, leaving the travel that shows points
  // from a new angle. A 5 cm move with 4 cm of it forward counts as 3 cm.
  return (move - forward * Vector3::Dot(move, forward)).magnitude();
}

// Limited while the camera moves or turns too fast; true while limited (no progress then).
bool Colocalizer::UpdateLimited(double dt, const Matrix4x4& cameraPose) {
  bool fast = false;
  // Without a previous pose, as on the first frame or just after an alignment, no speed can be
  // measured and the frame counts as calm. The dt test avoids dividing by almost zero.
  if (_previousPose && dt > 1e-6) {
    float speed = (cameraPose.GetPosition() - _previousPose->GetPosition()).magnitude() / static_cast<float>(dt);
    float turn = Quaternion::Angle(_previousPose->rotation(), cameraPose.rotation()) / static_cast<float>(dt);
    fast = speed > _settings.limitedSpeedMetresPerSecond || turn > _settings.limitedTurnDegreesPerSecond;
  }
  if (_state == PeerState::Limited) {
    // Calm time must be unbroken: one fast frame starts it again from zero.
    _calmSeconds = fast ? 0.0 : _calmSeconds + dt;
    // Restores the state directly, not through Enter, which would wipe the state time, matches and
    // baseline gathered before the interruption. The 1e-9 here and in the other time checks
    // absorbs rounding in summed steps: ten steps of 0.1 add up to slightly less than 1.
    if (_calmSeconds + 1e-9 >= _settings.limitedRecoverySeconds) _state = _beforeLimited;
    return _state == PeerState::Limited;
  }
  if (fast && _state != PeerState::Failed) {
    _beforeLimited = _state;
    _calmSeconds = 0.0;
    _state = PeerState::Limited;
    return true;
  }
  return false;
}

void Colocalizer::Step(double dt, const Matrix4x4& cameraPose, std::span<const MapPoint> visible) {
  if (_state == PeerState::Unknown || _state == PeerState::Failed) return;
  bool limited = UpdateLimited(dt, cameraPose);
  if (!limited) {
    _stateSeconds += dt;
    switch (_state) {
      case PeerState::Initializing:
        if (_stateSeconds + 1e-9 >= _settings.initializingSeconds)
          Enter(_isHost || _hostMap.empty() ? PeerState::WaitingForLocalizationData : PeerState::Localizing);
        break;
      case PeerState::WaitingForLocalizationData:
        if (_isHost) {
          StepMapping(dt, cameraPose, visible);
        } else if (!_hostMap.empty()) {
          Enter(PeerState::Localizing);
        }
        break;
      case PeerState::Localizing:
        // A host has no map to match against, so if forced into this state it moves straight on.
        if (_isHost)
          Enter(PeerState::Stabilizing);
        else
          StepLocalizing(dt, cameraPose, visible);
        break;
      case PeerState::Stabilizing:
        StepStabilizing(dt, cameraPose, visible);
        break;
      default:
        break;
    }
  }
  // Updated on Limited frames too, so travel made while Limited is not added to the baseline in
  // one jump afterwards.
  _previousPose = cameraPose;
}

void Colocalizer::StepMapping(double dt, const Matrix4x4& cameraPose, std::span<const MapPoint> visible) {
  int usable = 0;
  for (const MapPoint& p : visible) usable += InRange(cameraPose, p.position) ? 1 : 0;
  if (usable >= _settings.minVisiblePoints) {
    for (const MapPoint& p : visible) {
      if (!InRange(cameraPose, p.position)) continue;
      // emplace keeps the first position recorded for a point, and only a new identifier joins the
      // order list, so that list has no repeats.
      if (_seen.emplace(p.identifier, p.position).second) _seenOrder.push_back(p.identifier);
    }
    // Travel counts only on frames with enough usable points in range.
    _baseline += SidewaysTravel(cameraPose);
  }
  if (static_cast<int>(_seen.size()) >= _settings.minMapPoints && _baseline >= _settings.mappingBaselineMetres) {
    std::vector<MapPoint> map;
    // Walks first-seen order, so when the map is full the points found last are left out.
    for (uint32_t id : _seenOrder) {
      if (static_cast<int>(map.size()) >= _settings.maxMapPoints) break;
      map.push_back({id, _seen[id]});
    }
    _builtMap = std::move(map);
    Enter(PeerState::Stabilizing);
    return;
  }
  // Reached only if the map is not finished, so a map completed on the last allowed frame still
  // succeeds.
  _attemptSeconds += dt;
  if (_attemptSeconds + 1e-9 >= _settings.failTimeoutSeconds) Enter(PeerState::Failed);
}

void Colocalizer::StepLocalizing(double dt, const Matrix4x4& cameraPose, std::span<const MapPoint> visible) {
  int usable = 0;
  for (const MapPoint& p : visible) usable += InRange(cameraPose, p.position) && _hostMap.count(p.identifier) ? 1 : 0;
  if (usable >= _settings.minVisiblePoints) {
    for (const MapPoint& p : visible) {
      if (!InRange(cameraPose, p.position) || !_hostMap.count(p.identifier)) continue;
      // Unlike mapping, this keeps the latest position of each point, so a match follows the
      // device's current tracking.
      if (_seen.insert_or_assign(p.identifier, p.position).second) _seenOrder.push_back(p.identifier);
    }
    _baseline += SidewaysTravel(cameraPose);
  }
  if (static_cast<int>(_seen.size()) >= _settings.minMatchedPoints &&
      _baseline >= _settings.localizationBaselineMetres) {
    std::vector<PointPair> pairs;
    pairs.reserve(_seen.size());
    // Both lookups find existing entries, unless SetHostMap replaced the map after the point was
    // matched.
    for (uint32_t id : _seenOrder) pairs.push_back({_hostMap[id], _seen[id]});
    RigidFit fit;
    // Both conditions must hold: the fit has to succeed and its error must be within the limit
    // before the alignment is offered to the caller.
    if (FitRigidTransform(pairs, fit) && fit.rmsErrorMetres <= _settings.maxAlignmentErrorMetres) {
      _alignmentError = fit.rmsErrorMetres;
      _pendingAlignment = fit.transform;
      Enter(PeerState::Stabilizing);
      return;
    }
    // The matches disagree (the map or tracking moved): start matching afresh.
    Enter(PeerState::Localizing);
  }
  // Also runs after a rejected fit, so matches that keep disagreeing end in Failed rather than
  // retrying for ever.
  _attemptSeconds += dt;
  if (_attemptSeconds + 1e-9 >= _settings.failTimeoutSeconds) Enter(PeerState::Failed);
}

void Colocalizer::StepStabilizing(double, const Matrix4x4& cameraPose, std::span<const MapPoint> visible) {
  if (!_isHost && !_markerMode) {
    // After the origin moved, what the client sees of the map must lie where the host saw it.
    for (const MapPoint& p : visible) {
      auto it = _hostMap.find(p.identifier);
      if (it == _hostMap.end() || !InRange(cameraPose, p.position)) continue;
      Vector3 d = p.position - it->second;
      // Sums squared distances over all frames of this state, so a point seen in several frames
      // counts each time.
      _stabilizingErrorSum += Vector3::Dot(d, d);
      ++_stabilizingErrorCount;
    }
    if (_stabilizingErrorCount >= _settings.minVisiblePoints) {
      double rms = std::sqrt(_stabilizingErrorSum / _stabilizingErrorCount);
      // Twice the limit used to accept the fit, so small drift does not undo it: a limit of 0.05 m
      // tolerates up to 0.10 m here. Beyond that the client loses the shared space and matches
      // again.
      if (rms > 2.0 * _settings.maxAlignmentErrorMetres) {
        _aligned = false;
        Enter(PeerState::Localizing);
        return;
      }
    }
  }
  if (_stateSeconds + 1e-9 >= _settings.stabilizingSeconds) Enter(PeerState::Stable);
}

}  // namespace arplatform
