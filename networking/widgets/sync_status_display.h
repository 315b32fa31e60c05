// The synchronization status panel: the own device's position, the host's position, the own
// state and how long it took from the connection to the stable state, for the latest shared-AR
// session reported. The show and hide buttons open and close the panel.
#pragma once

#include <memory>

#include "arplatform/sharedar/shared_ar_networking.h"
#include "engine/ui/widgets.h"

namespace Korvel::TORV::Extensions {

class SyncStatusDisplay : public engine::Behaviour<SyncStatusDisplay> {
 public:
  engine::Ref<engine::Button> _showButton;
  engine::Ref<engine::Button> _hideButton;
  engine::Ref<engine::GameObject> _display;
  engine::Ref<engine::Text> _localText;
  engine::Ref<engine::Text> _hostText;
  engine::Ref<engine::Text> _syncStateText;
  engine::Ref<engine::Text> _timeToSyncText;

  void Awake() override;
  void OnDestroy() override;

  void ShowDisplay();
  void HideDisplay();
  void OnAnyInitialized(const std::shared_ptr<arplatform::SharedARNetworking>& session);
  void OnDidConnect(const arplatform::net::ConnectedArgs& args);
  void OnFrameUpdated(const arplatform::ARFrame& frame);
  void OnPeerStateReceived(const arplatform::PeerStateReceivedArgs& args);
  void OnPeerPoseReceived(const arplatform::PeerPoseReceivedArgs& args);

 private:
  // The device's clock (engine time, so headless runs repeat exactly), seconds.
  double LocalClockSeconds() const;

  engine::Transient<double> _initialTime;
  engine::Transient<std::shared_ptr<arplatform::SharedARNetworking>> _session;
  engine::Transient<engine::Subscription> _createdSub;
  engine::SubscriptionSet _buttonSubs, _sessionSubs;
};

}  // namespace Korvel::TORV::Extensions
