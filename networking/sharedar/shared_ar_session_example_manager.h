// The shared-AR networking sample's manager: shows every other peer of the session as an
// indicator at its device's pose, logs peer states, received data and map events, greets each
// new peer, sends a test broadcast on request, leaves the session when the own device fails to
// synchronize, and switches pose broadcasting and the target pose latency. It follows every
// shared-AR session reported to it, keeping the latest.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "arplatform/sharedar/shared_ar_networking.h"
#include "engine/ui/widgets.h"
#include "networking/sharedar/peer_indicators.h"

namespace Korvel::TORVExamples {

class SharedArSessionExampleManager : public engine::Behaviour<SharedArSessionExampleManager> {
 public:
  static constexpr int PeerStringLimit = 6;

  engine::Ref<engine::GameObject> _peerIndicatorTemplate;
  engine::Ref<engine::Text> _togglePoseText;

  void Awake() override;
  void OnDestroy() override;

  void TogglePoseBroadcast();
  void SetPoseLatency(const std::string& text);
  void DebugSendMessage();

  void OnDidAddPeer(const arplatform::net::Peer& peer);
  void OnDidRemovePeer(const arplatform::net::Peer& peer);
  void OnPeerStateReceived(const arplatform::PeerStateReceivedArgs& args);
  void OnPeerPoseReceived(const arplatform::PeerPoseReceivedArgs& args);
  void OnDidReceiveDataFromPeer(const arplatform::net::PeerDataReceivedArgs& args);

  const std::shared_ptr<arplatform::SharedARNetworking>& session() const { return _session; }
  bool isPoseBroadcastingEnabled() const { return _isPoseBroadcastingEnabled; }
  const Helpers::PeerIndicators& indicators() const { return _indicators; }

 private:
  void OnSessionCreated(const std::shared_ptr<arplatform::SharedARNetworking>& session);
  std::string Short(const arplatform::net::Peer& peer) const { return peer.ToString(PeerStringLimit); }

  engine::Transient<std::shared_ptr<arplatform::SharedARNetworking>> _session;
  engine::Transient<bool> _isPoseBroadcastingEnabled;
  engine::Transient<Helpers::PeerIndicators> _indicators;
  engine::Transient<engine::Subscription> _createdSub;
  engine::SubscriptionSet _sessionSubs;  // of every session followed
};

}  // namespace Korvel::TORVExamples
