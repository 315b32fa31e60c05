// Shows the other peers of the first shared-AR session reported to it as indicators at their
// devices' poses, until that session is deinitialized (indicators made stay where they are), with
// the pose-broadcasting switch and the latency setting of the shared-AR sample.
#pragma once

#include <memory>
#include <string>

#include "arplatform/sharedar/shared_ar_networking.h"
#include "engine/ui/widgets.h"
#include "networking/sharedar/peer_indicators.h"

namespace Korvel::TORVExamples::Helpers {

class PeerPoseVisualizer : public engine::Behaviour<PeerPoseVisualizer> {
 public:
  engine::Ref<engine::GameObject> _peerIndicatorTemplate;
  engine::Ref<engine::Text> _togglePoseText;

  void Awake() override;
  void OnDestroy() override;

  void TogglePoseBroadcast();
  void SetPoseLatency(const std::string& text);

  void OnAnyInitialized(const std::shared_ptr<arplatform::SharedARNetworking>& session);
  void OnDeinitialized();
  void OnDidAddPeer(const arplatform::net::Peer& peer);
  void OnDidRemovePeer(const arplatform::net::Peer& peer);
  void OnPeerPoseReceived(const arplatform::PeerPoseReceivedArgs& args);

  const std::shared_ptr<arplatform::SharedARNetworking>& session() const { return _session; }
  const PeerIndicators& indicators() const { return _indicators; }

 private:
  engine::Transient<std::shared_ptr<arplatform::SharedARNetworking>> _session;
  engine::Transient<bool> _isPoseBroadcastingEnabled;
  engine::Transient<PeerIndicators> _indicators;
  engine::Transient<engine::Subscription> _createdSub;
  engine::SubscriptionSet _sessionSubs;
};

}  // namespace Korvel::TORVExamples::Helpers
