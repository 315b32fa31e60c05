/*
 * Ties a colocalizer to an AR session and a networking session: their events feed it connections,
 * maps and camera frames, and its results are applied to the AR session and sent to the other
 * peers. A frame collects visible points, steps the colocalizer, applies its outputs and then
 * broadcasts the camera pose. A host's finished map goes to the clients; a client's alignment
 * moves its world origin, after which its session space is the shared one. Event handlers can call
 * Dispose in the middle of this, so the frame path tests for it again.
 */
#include "arplatform/sharedar/shared_ar_networking.h"

#include <algorithm>

#include "arplatform/sharedar/rigid_alignment.h"
#include "arplatform/sharedar/shared_ar_networking_factory.h"
#include "arplatform/sim/simulated_device.h"
#include "arplatform/sim/world.h"

namespace arplatform {

using engine::Matrix4x4;
using engine::Vector3;
using net::Channel;
using net::Peer;

SharedARNetworking::SharedARNetworking(SharedARNetworkingFactory& factory, std::shared_ptr<ARSession> arSession,
                                       bool ownsArSession, std::shared_ptr<net::NetworkingSession> networking,
                                       const SharedARSettings& settings, engine::Log& log)
    : _factory(&factory),
      _arSession(std::move(arSession)),
      _ownsArSession(ownsArSession),
      _networking(std::move(networking)),
      _settings(settings),
      _log(log),
      _colocalizer(_settings),
      _targetPoseLatency(settings.targetPoseLatencyMilliseconds) {}

SharedARNetworking::~SharedARNetworking() = default;

// No event reaches this object before this has run. The callbacks capture this, so Dispose clears
// them before it lets go of the sessions.
void SharedARNetworking::Subscribe() {
  _subscriptions.Add(_networking->Connected().Subscribe([this](const net::ConnectedArgs& a) { OnConnected(a); }));
  _subscriptions.Add(_networking->Disconnected().Subscribe([this] { OnDisconnected(); }));
  _subscriptions.Add(_networking->PeerAdded().Subscribe([this](const Peer& p) { OnPeerAdded(p); }));
  _subscriptions.Add(_networking->PeerRemoved().Subscribe([this](const Peer& p) { OnPeerRemoved(p); }));
  _subscriptions.Add(
      _networking->PlatformDataReceived().Subscribe([this](const net::PeerDataReceivedArgs& a) { OnPlatformData(a); }));
  _subscriptions.Add(_arSession->frameUpdated().Subscribe([this](const ARFrame& f) { OnFrame(f); }));
}

PeerState SharedARNetworking::GetPeerState(const Peer& peer) const {
  auto it = _states.find(peer);
  return it == _states.end() ? PeerState::Unknown : it->second;
}

// Finds only poses that arrived while this device was aligned; TryGetSharedSpacePose also finds
// those that came earlier.
bool SharedARNetworking::TryGetLatestPeerPose(const Peer& peer, Matrix4x4& pose) const {
  auto it = _poses.find(peer);
  if (it == _poses.end()) return false;
  pose = it->second;
  return true;
}

bool SharedARNetworking::TryGetSharedSpacePose(const Peer& peer, Matrix4x4& pose) const {
  auto it = _sharedSpacePoses.find(peer);
  if (it == _sharedSpacePoses.end()) return false;
  pose = it->second;
  return true;
}

// --- networking ---

void SharedARNetworking::OnConnected(const net::ConnectedArgs& args) {
  _self = args.self;
  _host = args.host;
  _states.clear();
  _poses.clear();
  _sharedSpacePoses.clear();
  _map.reset();
  // Lies so far in the past that the send interval does not hold back the first pose of the new
  // connection.
  _lastPoseTime = -1e9;
  // Initializing is reported with the next AR frame, after every handler of the connection ran.
  _colocalizer.Connect(_self == _host);
}

void SharedARNetworking::OnDisconnected() {
  _colocalizer.Reset();
  _poses.clear();
  _sharedSpacePoses.clear();
  _map.reset();
  _markerPoints.clear();
  // This device's own entry and _self outlive the others until PublishOwnState has raised its
  // event, which carries _self; both are cleared after it.
  for (auto it = _states.begin(); it != _states.end();) it = it->first == _self ? std::next(it) : _states.erase(it);
  PublishOwnState();
  _states.clear();
  _self = _host = Peer{};
}

void SharedARNetworking::OnPeerAdded(const Peer& peer) {
  // The newcomer learns where this device stands, and a host's map when there is one.
  const Peer to[] = {peer};
  auto state = EncodeStateMessage(_self, _colocalizer.state());
  _networking->SendPlatformData(kSharedARStateTag, state, to, Channel::ReliableOrdered);
  // While the host is still mapping there is no map to send, and the newcomer gets it from the
  // broadcast in ApplyColocalizerOutputs.
  if (_colocalizer.isHost() && _map) _networking->SendPlatformData(kSharedARMapTag, EncodeMapMessage(*_map), to,
                                                                   Channel::ReliableOrdered);
}

void SharedARNetworking::OnPeerRemoved(const Peer& peer) {
  _states.erase(peer);
  _poses.erase(peer);
  _sharedSpacePoses.erase(peer);
}

void SharedARNetworking::Drop(const Peer& sender, const std::string& reason) {
  _log.Warning("Shared AR: dropped a message from " + sender.ToString(6) + ": " + reason);
}

// Handles messages of the three shared AR tags. Contents are decoded before the sender is
// compared, and refusals are logged through Drop without changing any stored state.
void SharedARNetworking::OnPlatformData(const net::PeerDataReceivedArgs& args) {
  if (_disposed || !_networking->IsConnected()) return;
  std::string error;
  switch (args.tag) {
    case kSharedARStateTag: {
      Peer subject;
      PeerState state = PeerState::Unknown;
      if (!DecodeStateMessage(args.data, subject, state, error)) return Drop(args.peer, error);
      if (subject != args.peer) return Drop(args.peer, "state message: a peer reports only its own state");
      if (args.peer == _self) return Drop(args.peer, "state message: this device's own state comes from itself");
      // A newcomer hears a peer's state twice (sent to it on joining, then broadcast): report once.
      if (auto it = _states.find(args.peer); it != _states.end() && it->second == state) return;
      // Stored before the event is raised, so a handler that calls GetPeerState sees the new
      // state.
      _states[args.peer] = state;
      _peerStateReceived.Invoke({args.peer, state});
      return;
    }
    case kSharedARPoseTag: {
      Matrix4x4 pose;
      if (!DecodePoseMessage(args.data, pose, error)) return Drop(args.peer, error);
      if (args.peer == _self) return;
      // Kept even before alignment, since the pose is already in the shared space; only the pose
      // event and _poses wait for alignment.
      _sharedSpacePoses[args.peer] = pose;
      // Once aligned this device's session space is the shared space, so the pose needs no change.
      if (!IsAligned()) return;
      _poses[args.peer] = pose;
      _peerPoseReceived.Invoke({args.peer, pose});
      return;
    }
    case kSharedARMapTag: {
      SharedARMap map;
      if (!DecodeMapMessage(args.data, map, error)) return Drop(args.peer, error);
      if (args.peer != _host || _colocalizer.isHost()) return Drop(args.peer, "map message: only the host sends maps");
      _colocalizer.SetHostMap(map.points);
      _arSession->AddMap(std::make_shared<ARMap>(map.identifier, Matrix4x4::identity()));
      // The two calls above still read map, so it is moved last.
      _map = std::move(map);
      // Applies the effect of the new map at once, without waiting for the next frame.
      ApplyColocalizerOutputs();
      return;
    }
    default:
      return;  // another platform layer's traffic
  }
}

// --- AR frames ---

void SharedARNetworking::CollectVisible(const ARFrame& frame) {
  _visible.clear();
  const sim::World* world = _arSession->world();
  if (world == nullptr) return;
  // The flags are rebuilt only when the number of objects changes, so the density test does not
  // run for each point or frame.
  if (_featureRichObjects.size() != world->objects().size()) {
    _featureRichObjects.assign(world->objects().size(), 0);
    for (size_t i = 0; i < world->objects().size(); ++i)
      _featureRichObjects[i] = world->objects()[i].featureDensity >= _settings.featureRichDensity ? 1 : 0;
  }
  const auto& points = world->featurePoints();
  for (const ARPointCloudPoint& p : frame.featurePoints()) {
    // World feature points are numbered from 1 in order.
    if (p.identifier == 0 || p.identifier > points.size()) continue;
    // Identifier 1 is points[0]. A point whose object index lies outside the flags is left out.
    uint32_t object = points[p.identifier - 1].object;
    if (object < _featureRichObjects.size() && _featureRichObjects[object]) _visible.push_back({p.identifier, p.position});
  }
}

void SharedARNetworking::OnFrame(const ARFrame& frame) {
  if (_disposed) return;
  // The first frame counts as no elapsed time, and so does a timestamp that runs backwards.
  double dt = _lastFrameTime < 0.0 ? 0.0 : std::max(0.0, frame.timestamp() - _lastFrameTime);
  // Updated even while unconnected, so the first step after connecting gets one frame's time and
  // not the whole wait.
  _lastFrameTime = frame.timestamp();
  if (_colocalizer.state() == PeerState::Unknown) return;
  CollectVisible(frame);
  _colocalizer.Step(dt, frame.camera().transform(), _visible);
  ApplyColocalizerOutputs();
  // A state handler may have disposed this object while the outputs were applied, and
  // BroadcastPose would then use sessions that have been reset.
  if (_disposed) return;
  BroadcastPose(frame);
}

// Takes what the colocalizer has produced, at most one map and one alignment per call, and
// publishes the state last so that it reflects both.
void SharedARNetworking::ApplyColocalizerOutputs() {
  if (auto points = _colocalizer.TakeBuiltMap()) {
    _map = SharedARMap{engine::Guid::NewGuid(_arSession->device().identifierSource()), std::move(*points)};
    _networking->SendPlatformData(kSharedARMapTag, EncodeMapMessage(*_map), {}, Channel::ReliableOrdered);
    _arSession->AddMap(std::make_shared<ARMap>(_map->identifier, Matrix4x4::identity()));
  }
  if (auto alignment = _colocalizer.TakeAlignment()) {
    // AlignmentApplied is called only once the origin has really moved; if the session refuses,
    // the state goes back to Localizing.
    if (_arSession->SetWorldOrigin(*alignment))
      _colocalizer.AlignmentApplied();
    else
      _colocalizer.Force(PeerState::Localizing);
  }
  PublishOwnState();
}

void SharedARNetworking::PublishOwnState() {
  PeerState state = _colocalizer.state();
  // Reports a state once per change. Remembering it before the event is raised makes a nested call
  // with the same state return here.
  if (state == _reportedOwnState) return;
  _reportedOwnState = state;
  // After a disconnect only the local event is raised, as there is nobody to send to.
  if (_networking->IsConnected()) {
    _states[_self] = state;
    _networking->SendPlatformData(kSharedARStateTag, EncodeStateMessage(_self, state), {}, Channel::ReliableOrdered);
  }
  Peer self = _self;
  _peerStateReceived.Invoke({self, state});
}

void SharedARNetworking::BroadcastPose(const ARFrame& frame) {
  if (!_broadcasting || !IsAligned() || !_networking->IsConnected() || _networking->OtherPeers().empty()) return;
  // The latency is in milliseconds, limited to 10 seconds. At 33 ms and 60 frames per second, one
  // frame after a send gives 16.7 + 8 = 24.7 and is skipped; two frames give 33.3 + 8 = 41.3 and
  // are sent.
  const double interval = static_cast<double>(std::clamp<int64_t>(_targetPoseLatency, 0, 10000)) / 1000.0;
  // Half a frame of slack, so a 33 ms latency at 60 frames per second sends every other frame.
  if (frame.timestamp() - _lastPoseTime + 0.008 < interval) return;
  _lastPoseTime = frame.timestamp();
  auto bytes = EncodePoseMessage(frame.camera().transform());
  _networking->SendPlatformData(kSharedARPoseTag, bytes, {}, Channel::UnreliableOrdered);
  // Bytes are counted per receiver but the message once: 21 bytes to three peers add 63 bytes and
  // one message.
  _sentPoseBytes += bytes.size() * _networking->OtherPeers().size();
  ++_sentPoseMessages;
}

// --- scenario entry points ---

void SharedARNetworking::InitializeForMarkerScanning(std::span<const Vector3> detectionPointsMetres) {
  // Has an effect only on a connected host; otherwise the call returns and leaves the stored
  // points as they were.
  if (_disposed || !_networking->IsConnected() || !_colocalizer.isHost()) return;
  _markerPoints.assign(detectionPointsMetres.begin(), detectionPointsMetres.end());
  _colocalizer.StartMarkerHost();
  PublishOwnState();
}

// Lets a client align from a transform found elsewhere, in place of matching against the map. All
// checks come before the origin moves, and the colocalizer is told only after the move succeeded,
// so false leaves its state unchanged. A client in Failed is refused.
bool SharedARNetworking::StartColocalization(const Matrix4x4& hostToSession) {
  if (_disposed || !_networking->IsConnected() || _colocalizer.isHost()) return false;
  if (_colocalizer.state() == PeerState::Failed || !IsRigidPose(hostToSession)) return false;
  if (!_arSession->SetWorldOrigin(hostToSession)) return false;
  _colocalizer.StartFromExternalAlignment();
  PublishOwnState();
  return true;
}

void SharedARNetworking::ForcePeerState(PeerState state) {
  if (_disposed || !_networking->IsConnected()) return;
  _colocalizer.Force(state);
  PublishOwnState();
}

void SharedARNetworking::Dispose() {
  if (_disposed) return;
  // Forget may drop the factory's reference, so this one keeps the object alive to the end of the
  // function. It requires that a shared_ptr already owns the object.
  auto keepAlive = shared_from_this();
  // Set before anything else can call back, so a nested Dispose returns at once.
  _disposed = true;
  _subscriptions.Clear();
  // Raised while both sessions are still held, but after the subscriptions are gone, so events
  // caused by the release below do not come back here.
  _deinitialized.Invoke();
  _networking->Release();
  // An AR session passed in without ownership is only let go of, not disposed.
  if (_ownsArSession) _arSession->Dispose();
  _networking.reset();
  _arSession.reset();
  _factory->Forget(*this);
}

}  // namespace arplatform
