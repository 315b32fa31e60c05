/*
 * Drives one networking session from two buttons and a text field: Start creates it and wires the
 * clicks, Update derives from its state which widgets respond, and OnDestroy drops the click
 * handlers before letting go of the session.
 */
#include "networking/session_join_panel.h"

#include "networking/device_networking.h"

using namespace engine;

namespace Korvel::TORVExamples {

void SessionJoinPanel::Start() {
  _networking = app().Service<DeviceNetworking>().service().Create();
  if (joinButton) _subs.Add(joinButton->onClick.Subscribe([this] { Join(); }));
  if (leaveButton) _subs.Add(leaveButton->onClick.Subscribe([this] { Leave(); }));
}

void SessionJoinPanel::Update() {
  // The field can be edited only while no session is joined or being joined.
  bool idle = _networking && _networking->state() == arplatform::net::NetworkingSession::State::Initialized;
  if (auto* field = idField.get()) field->interactable = idle;
  if (auto* leave = leaveButton.get()) leave->interactable = _networking && !idle && !_networking->IsReleased();
}

void SessionJoinPanel::Join() {
  auto* field = idField.get();
  // An empty identifier stops here, so pressing join before anything is typed never reaches the
  // session.
  if (!_networking || field == nullptr || field->GetSessionID().empty()) return;
  _networking->Join(field->GetSessionID());
}

void SessionJoinPanel::Leave() {
  if (_networking) _networking->Leave();
}

void SessionJoinPanel::OnDestroy() {
  // The handlers capture this panel, so they are removed before its session pointer is cleared.
  _subs.Clear();
  if (_networking && releaseOnDestroy) _networking->Release();
  _networking.reset();
}

}  // namespace Korvel::TORVExamples
