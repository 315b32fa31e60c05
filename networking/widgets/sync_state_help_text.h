// An instruction for the own device's synchronization state in the first shared-AR session
// reported to it (until that session is deinitialized): the host's and the client's texts, with
// or without a QR marker, and hidden for a state without any text.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "arplatform/sharedar/shared_ar_networking.h"
#include "engine/ui/widgets.h"

namespace Korvel::TORVExamples::Helpers {

class SyncStateHelpText : public engine::Behaviour<SyncStateHelpText> {
 public:
  engine::Ref<engine::Text> _helpText;
  engine::Ref<engine::Image> _backdrop;
  bool _usingQR = false;

  SyncStateHelpText();
  void Awake() override;
  void Start() override { Hide(); }
  void OnDestroy() override;

  void Show();
  void Hide();
  void OnAnyInitialized(const std::shared_ptr<arplatform::SharedARNetworking>& session);
  void OnDeinitialized();
  void OnPeerStateReceived(const arplatform::PeerStateReceivedArgs& args);

  // The text for a state of the own device (empty: none), as OnPeerStateReceived chooses it.
  std::string TextFor(arplatform::PeerState state, bool isHost) const;

 private:
  using Table = std::map<arplatform::PeerState, std::string>;
  Table _hostHelpText, _clientTextOverride, _qrHostHelpTextOverride, _qrClientHelpTextOverride;
  engine::Transient<std::shared_ptr<arplatform::SharedARNetworking>> _session;
  engine::Transient<engine::Subscription> _createdSub;
  engine::SubscriptionSet _sessionSubs;
};

}  // namespace Korvel::TORVExamples::Helpers
