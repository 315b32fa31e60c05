// SharedARNetworking: one device's shared-AR networking session: an AR session and a networking
// session together, which bring this device into the space of the session's host. Once the
// device is Stable its AR session space *is* the host's session space (the platform moved its
// origin there), so a coordinate sent between devices means the same place in the room on each.
// Made by SharedARNetworkingFactory (app.Service<SharedARNetworkingFactory>().Create()), which
// also raises the global "created" notification.
//
//   auto shared = app.Service<SharedARNetworkingFactory>().Create();   // its own AR + networking
//   auto s1 = shared->PeerStateReceived().Subscribe([](const PeerStateReceivedArgs& a) {
//     log(ToString(a.state));                                         // own and other peers
//   });
//   auto s2 = shared->PeerPoseReceived().Subscribe([](const PeerPoseReceivedArgs& a) {
//     indicator.SetPose(a.pose);                                      // in this device's space
//   });
//   shared->arSession()->Run({.isSharedExperienceEnabled = true});
//   shared->networking()->Join("my-room");
//   ...
//   shared->Dispose();                                                 // when the owner goes
//
// What happens (docs/shared-ar.md has the whole model): connected → Initializing → the host maps
// a feature-rich object while the clients wait (WaitingForLocalizationData) → clients match what
// they see against the host's map (Localizing) → the alignment is applied (Stabilizing) → Stable.
// Limited while tracking is poor, Failed after the time-out. Every change of the own state is
// reported through PeerStateReceived too, and sent to the other peers.
//
// Poses: while broadcasting is on (the default), the device sends its camera pose in the shared
// space every target pose latency (milliseconds; the host from the connection on, a client once
// aligned). A receiver reports a peer's pose through PeerPoseReceived, in its own session space,
// once it is aligned itself; LatestPeerPoses() keeps the last one per peer.
//
// Events are raised on the main thread from the platform-event step: states and poses from the
// networking pump and the AR frame. Every handle (shared_ptr) stays safe after Dispose: the
// object is inert then and raises nothing more. Traffic of this layer never reaches the scenes'
// data-received handlers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "arplatform/ar_session.h"
#include "arplatform/net/networking_session.h"
#include "arplatform/sharedar/colocalizer.h"
#include "arplatform/sharedar/peer_state.h"
#include "arplatform/sharedar/shared_ar_settings.h"
#include "engine/core/event.h"
#include "engine/core/log.h"

namespace arplatform {

class SharedARNetworkingFactory;

struct PeerStateReceivedArgs {
  net::Peer peer;
  PeerState state = PeerState::Unknown;
};

struct PeerPoseReceivedArgs {
  net::Peer peer;
  engine::Matrix4x4 pose;  // the peer's camera pose in the receiver's session space
};

class SharedARNetworking : public std::enable_shared_from_this<SharedARNetworking> {
 public:
  ~SharedARNetworking();
  SharedARNetworking(const SharedARNetworking&) = delete;
  SharedARNetworking& operator=(const SharedARNetworking&) = delete;

  // Null once disposed.
  const std::shared_ptr<ARSession>& arSession() const { return _arSession; }
  const std::shared_ptr<net::NetworkingSession>& networking() const { return _networking; }
  const SharedARSettings& settings() const { return _settings; }
  bool IsDisposed() const { return _disposed; }

  // The own device's state; Unknown while not connected.
  PeerState localPeerState() const { return _colocalizer.state(); }
  // The last state reported for a peer (the own one included); Unknown when none was.
  PeerState GetPeerState(const net::Peer& peer) const;
  const std::unordered_map<net::Peer, PeerState>& peerStates() const { return _states; }
  // Latest pose of each peer in this device's session space (peers whose pose has arrived since
  // this device was aligned). Removed peers are forgotten.
  const std::unordered_map<net::Peer, engine::Matrix4x4>& LatestPeerPoses() const { return _poses; }
  bool TryGetLatestPeerPose(const net::Peer& peer, engine::Matrix4x4& pose) const;
  // Whether this device's session space is the shared (host's) space yet.
  bool IsAligned() const { return _colocalizer.hasSharedSpace(); }

  void EnablePoseBroadcasting() { _broadcasting = true; }
  void DisablePoseBroadcasting() { _broadcasting = false; }
  bool IsPoseBroadcastingEnabled() const { return _broadcasting; }
  // Milliseconds between the own pose broadcasts; kept exactly as given (targetPoseLatency()
  // returns it). Values of 0 or less send every frame, values above 10 000 every 10 s.
  void SetTargetPoseLatency(int64_t latency) { _targetPoseLatency = latency; }
  int64_t targetPoseLatency() const { return _targetPoseLatency; }

  // --- marker colocalization (a code shown on the host's screen) ---
  // Host: the code is shown at these positions on the screen (metres, screen-physical); the
  // host's space is ready to share: Stabilizing, then Stable. Ignored unless connected as host.
  void InitializeForMarkerScanning(std::span<const engine::Vector3> detectionPointsMetres);
  const std::vector<engine::Vector3>& markerDetectionPoints() const { return _markerPoints; }
  // Client: an alignment measured from outside (the marker seen on the host's screen):
  // `hostToSession` is the host space's pose in this device's current session space. Moves the
  // origin there and goes to Stabilizing, then Stable. False (nothing changed) when not connected
  // as a client, failed, or the transform is not rigid.
  bool StartColocalization(const engine::Matrix4x4& hostToSession);
  // The latest pose a peer sent, as sent: in the shared (host's) space, also before this device
  // is aligned. The host's poses are what a marker measurement pairs with.
  bool TryGetSharedSpacePose(const net::Peer& peer, engine::Matrix4x4& pose) const;

  // Puts the own device into `state` (scenarios and the mock-play tool); the model goes on from
  // there, and the state is reported and sent like any other. Forcing Stable without an
  // alignment takes the device's space as the shared space as it stands.
  void ForcePeerState(PeerState state);

  // Leaves and releases the networking session, disposes the AR session when this object made it,
  // raises Deinitialized and forgets every subscriber's traffic. Idempotent.
  void Dispose();

  engine::Event<const PeerStateReceivedArgs&>& PeerStateReceived() { return _peerStateReceived; }
  engine::Event<const PeerPoseReceivedArgs&>& PeerPoseReceived() { return _peerPoseReceived; }
  engine::Event<>& Deinitialized() { return _deinitialized; }

  // Bytes of platform traffic this object sent, for the benchmarks.
  uint64_t sentPoseBytes() const { return _sentPoseBytes; }
  uint64_t sentPoseMessages() const { return _sentPoseMessages; }

 private:
  friend class SharedARNetworkingFactory;
  SharedARNetworking(SharedARNetworkingFactory& factory, std::shared_ptr<ARSession> arSession, bool ownsArSession,
                     std::shared_ptr<net::NetworkingSession> networking, const SharedARSettings& settings,
                     engine::Log& log);
  void Subscribe();
  void OnConnected(const net::ConnectedArgs& args);
  void OnDisconnected();
  void OnPeerAdded(const net::Peer& peer);
  void OnPeerRemoved(const net::Peer& peer);
  void OnPlatformData(const net::PeerDataReceivedArgs& args);
  void OnFrame(const ARFrame& frame);
  void CollectVisible(const ARFrame& frame);
  void ApplyColocalizerOutputs();
  void PublishOwnState();
  void BroadcastPose(const ARFrame& frame);
  void Drop(const net::Peer& sender, const std::string& reason);

  SharedARNetworkingFactory* _factory;
  std::shared_ptr<ARSession> _arSession;
  bool _ownsArSession;
  std::shared_ptr<net::NetworkingSession> _networking;
  SharedARSettings _settings;
  engine::Log& _log;
  Colocalizer _colocalizer;
  bool _disposed = false;

  net::Peer _self, _host;
  PeerState _reportedOwnState = PeerState::Unknown;
  std::unordered_map<net::Peer, PeerState> _states;
  std::unordered_map<net::Peer, engine::Matrix4x4> _poses;
  std::unordered_map<net::Peer, engine::Matrix4x4> _sharedSpacePoses;
  std::optional<SharedARMap> _map;  // host: the map built; client: the host's
  std::vector<engine::Vector3> _markerPoints;
  std::vector<MapPoint> _visible;   // scratch of CollectVisible
  std::vector<int> _featureRichObjects;  // per world object: 1 when feature-rich

  bool _broadcasting = true;
  int64_t _targetPoseLatency = 33;
  double _lastFrameTime = -1.0;
  double _lastPoseTime = -1e9;
  uint64_t _sentPoseBytes = 0, _sentPoseMessages = 0;

  engine::SubscriptionSet _subscriptions;
  engine::Event<const PeerStateReceivedArgs&> _peerStateReceived;
  engine::Event<const PeerPoseReceivedArgs&> _peerPoseReceived;
  engine::Event<> _deinitialized;
};

}  // namespace arplatform
