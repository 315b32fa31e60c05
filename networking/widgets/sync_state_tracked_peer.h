// One row of the sync-state list: the short form of a peer and its latest synchronization state,
// with an indicator image in the state's colour. It learns its session from the global shared-AR
// notification (at once when a session exists) and follows it until it is deinitialized.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "arplatform/sharedar/shared_ar_networking.h"
#include "engine/ui/widgets.h"

namespace Korvel::TORVExamples::Helpers {

class SyncStateTrackedPeer : public engine::Behaviour<SyncStateTrackedPeer> {
 public:
  engine::Ref<engine::Image> _connectedIndicator;     // may be absent
  engine::Ref<engine::Text> _connectedIndicatorText;  // may be absent
  int32_t _peerIdLimit = 6;

  void Awake() override;
  void OnDestroy() override;

  void SetupToTrackPeer(const arplatform::net::Peer& peer);
  void UpdateIndicator(arplatform::PeerState state);
  void UpdateIndicatorText(const std::string& text);
  void OnAnyInitialized(const std::shared_ptr<arplatform::SharedARNetworking>& session);
  void OnDeinitialized();
  void OnPeerStateReceived(const arplatform::PeerStateReceivedArgs& args);

  static engine::Color IndicatorColor(arplatform::PeerState state);
  const arplatform::net::Peer& trackedPeer() const { return _trackedPeer; }
  bool isSelf() const { return _isSelf; }

 private:
  void ListenToStates();

  engine::Transient<arplatform::net::Peer> _trackedPeer;
  engine::Transient<bool> _isSelf;
  engine::Transient<std::shared_ptr<arplatform::SharedARNetworking>> _session;
  engine::Transient<engine::Subscription> _createdSub, _deinitSub, _stateSub;
};

}  // namespace Korvel::TORVExamples::Helpers
