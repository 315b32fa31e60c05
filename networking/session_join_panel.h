// The networking scenes' session-joining component: makes the scene's networking session when
// the scene starts, joins the identifier in the session field when the join button is pressed,
// leaves on the leave button, and releases the session when the scene goes away. The join
// button's interactability is left to a SessionStartGatekeeper.
#pragma once

#include <memory>

#include "arplatform/net/networking_session.h"
#include "engine/ui/widgets.h"
#include "networking/widgets/session_id_field.h"

namespace Korvel::TORVExamples {

class SessionJoinPanel : public engine::Behaviour<SessionJoinPanel> {
 public:
  engine::Ref<Helpers::SessionIDField> idField;
  engine::Ref<engine::Button> joinButton;
  engine::Ref<engine::Button> leaveButton;
  // Whether this component releases the session when destroyed (false when a scene manager owns it).
  bool releaseOnDestroy = true;

  void Start() override;
  void Update() override;
  void OnDestroy() override;

  void Join();
  void Leave();
  const std::shared_ptr<arplatform::net::NetworkingSession>& networking() const { return _networking; }

 private:
  engine::Transient<std::shared_ptr<arplatform::net::NetworkingSession>> _networking;
  engine::SubscriptionSet _subs;
};

}  // namespace Korvel::TORVExamples
