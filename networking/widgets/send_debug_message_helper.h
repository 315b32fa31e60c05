// A button handler that sends an 8-character test message on all four channels of the latest
// networking session, and logs every test message that arrives.
#pragma once

#include <cstdint>
#include <memory>

#include "arplatform/net/networking_session.h"
#include "engine/scene/application.h"

namespace Korvel::TORVExamples::Helpers {

class SendDebugMessageHelper : public engine::Behaviour<SendDebugMessageHelper> {
 public:
  static constexpr uint32_t TRANSPORT_TAG = 4;

  void Awake() override;
  void OnDestroy() override;

  // The send button's handler: only while the session is connected.
  void Send();
  void _NetworkingInitialized(const std::shared_ptr<arplatform::net::NetworkingSession>& session);
  void OnDeinitialized();
  void OnPeerDataReceived(const arplatform::net::PeerDataReceivedArgs& args);

 private:
  engine::Transient<std::weak_ptr<arplatform::net::NetworkingSession>> _networking;
  engine::Transient<engine::Subscription> _createdSub;
  engine::SubscriptionSet _sessionSubs;
};

}  // namespace Korvel::TORVExamples::Helpers
