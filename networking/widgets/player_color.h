// Colour swatch of the own player: white until connected, then a colour that follows from the
// own peer's identifier alone (the same identifier always gives the same colour).
#pragma once

#include <memory>

#include "arplatform/net/networking_session.h"
#include "engine/ui/widgets.h"

namespace Korvel::TORVExamples::Helpers {

class PlayerColor : public engine::Behaviour<PlayerColor> {
 public:
  static constexpr engine::Color ColorDefault = engine::Color(1, 1, 1, 1);
  engine::Ref<engine::Image> ColorIndicator;

  void Awake() override { Color(ColorDefault); }
  void Start() override;
  void OnDestroy() override;

  engine::Color Color() const { return _color; }
  void Color(engine::Color value);
  static engine::Color ColorFromGuid(const engine::Guid& identifier);

  void ListenToNetworking(const std::shared_ptr<arplatform::net::NetworkingSession>& session);
  void StopListeningToNetworking();
  void OnNetworkInitialized(const std::shared_ptr<arplatform::net::NetworkingSession>& session);
  void OnConnected(const arplatform::net::ConnectedArgs& args);
  void OnDisconnected();
  void OnDeinitialized();

 private:
  engine::Color _color = ColorDefault;
  engine::Transient<std::weak_ptr<arplatform::net::NetworkingSession>> _networking;
  engine::Transient<bool> _following = false;
  engine::Transient<engine::Subscription> _createdSub;
  engine::SubscriptionSet _sessionSubs;
};

}  // namespace Korvel::TORVExamples::Helpers
