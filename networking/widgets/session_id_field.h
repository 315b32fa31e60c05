// The text input for a networking session's identifier. It only holds the text: the scene's
// joining component reads GetSessionID() or listens to its end-of-edit event. It follows the
// first networking session created until that session disconnects.
#pragma once

#include <memory>
#include <string>

#include "arplatform/net/networking_session.h"
#include "engine/ui/widgets.h"

namespace Korvel::TORVExamples::Helpers {

class SessionIDField : public engine::Behaviour<SessionIDField, engine::InputField> {
 public:
  void Start() override;
  void OnDestroy() override;

  std::string GetSessionID() const { return text(); }
  void _NetworkingInitialized(const std::shared_ptr<arplatform::net::NetworkingSession>& session);
  void OnWillDeinitialize();

 private:
  engine::Transient<std::weak_ptr<arplatform::net::NetworkingSession>> _networking;
  engine::Transient<bool> _following = false;
  engine::Transient<engine::Subscription> _createdSub;
  engine::Transient<engine::Subscription> _disconnectedSub;
};

class SessionIDGenerator : public engine::Behaviour<SessionIDGenerator> {
 public:
  engine::Ref<engine::Button> generateButton;
  engine::Ref<engine::InputField> idField;

  // The generate button's handler: fills the field and ends its edit as if typed.
  void AssignRandomText();
  // Six uppercase letters A to Z.
  std::string GenerateRandomText();
  void Update() override;
};

class SessionStartGatekeeper : public engine::Behaviour<SessionStartGatekeeper> {
 public:
  engine::Ref<engine::InputField> idField;
  engine::Ref<engine::Button> startButton;

  void Update() override;
};

}  // namespace Korvel::TORVExamples::Helpers
