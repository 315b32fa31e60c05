// The low-level networking sample's manager: follows the networking session the scene creates
// and logs the AR backend's version when it connects.
#pragma once

#include <memory>

#include "arplatform/net/networking_session.h"
#include "engine/scene/application.h"

namespace Korvel::TORVExamples {

class LowLevelNetworkingExampleManager : public engine::Behaviour<LowLevelNetworkingExampleManager> {
 public:
  void Awake() override;
  void OnDestroy() override;

  void OnNetworkInitialized(const std::shared_ptr<arplatform::net::NetworkingSession>& session);
  void OnNetworkConnected();
  void OnDeinitialized();

 private:
  engine::Transient<std::weak_ptr<arplatform::net::NetworkingSession>> _networking;
  engine::Transient<engine::Subscription> _createdSub;
  engine::SubscriptionSet _sessionSubs;
};

}  // namespace Korvel::TORVExamples
