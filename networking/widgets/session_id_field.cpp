/*
 * Supports entering a session identifier: a text field, a generator of random identifiers and a
 * gate on the start button. The generator writes into the field and raises its end-of-edit event,
 * while the two Update methods read the field each frame and adjust their buttons.
 */
#include "networking/widgets/session_id_field.h"

#include "networking/device_networking.h"

using namespace engine;
using namespace arplatform::net;

namespace Korvel::TORVExamples::Helpers {

void SessionIDField::Start() {
  InputField::Start();
  _createdSub = app().Service<DeviceNetworking>().service().SubscribeNetworkingCreated(
      [this](const std::shared_ptr<NetworkingSession>& s) { _NetworkingInitialized(s); });
}

void SessionIDField::OnDestroy() {
  _createdSub.Reset();
  OnWillDeinitialize();
  InputField::OnDestroy();
}

void SessionIDField::_NetworkingInitialized(const std::shared_ptr<NetworkingSession>& session) {
  // Sessions created while one is followed are ignored; a disconnect clears the flag and lets the
  // next one in.
  if (_following) return;
  _following = true;
  _networking = session;
  _disconnectedSub = session->Disconnected().Subscribe([this] { OnWillDeinitialize(); });
}

void SessionIDField::OnWillDeinitialize() {
  _disconnectedSub.Reset();
  _networking.reset();
  _following = false;
}

std::string SessionIDGenerator::GenerateRandomText() {
  std::string s;
  // The upper bound has to be exclusive: offset 25 gives 'Z', and 26 would give '['.
  for (int i = 0; i < 6; ++i) s.push_back(static_cast<char>('A' + app().random().Range(0, 26)));
  return s;
}

void SessionIDGenerator::AssignRandomText() {
  InputField* field = idField.get();
  if (field == nullptr) return;
  field->text(GenerateRandomText());
  field->onEndEdit.Invoke(field->text());
}

void SessionIDGenerator::Update() {
  InputField* field = idField.get();
  Button* button = generateButton.get();
  if (field == nullptr || button == nullptr) return;
  // Shows the button only while the field can be edited, and calls SetActive only on a change.
  if (button->gameObject().activeSelf() != field->interactable) button->gameObject().SetActive(field->interactable);
}

void SessionStartGatekeeper::Update() {
  InputField* field = idField.get();
  Button* button = startButton.get();
  if (field == nullptr || button == nullptr) return;
  button->interactable = !field->text().empty();
}

}  // namespace Korvel::TORVExamples::Helpers
