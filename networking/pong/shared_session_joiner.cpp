#include "networking/pong/shared_session_joiner.h"

#include "arplatform/sharedar/shared_ar_networking_factory.h"
#include "engine/scene/application.h"
#include "engine/scene/game_object.h"
#include "engine/scene/scene.h"

namespace Korvel::TORVExamples::Pong {

void SharedSessionJoiner::Start() {
  if (engine::GameObject* again = playAgainButton.get()) again->SetActive(false);
  if (engine::GameObject* panel = statusPanel.get()) panel->SetActive(false);
}

void SharedSessionJoiner::Join() {
  if (_session && !_session->IsDisposed()) return;
  arplatform::ARSessionManager* manager = arSessionManager.get();
  if (manager == nullptr) return;
  manager->isSharedExperienceEnabled = true;
  if (!manager->session()) manager->EnableFeatures();
  auto& factory = app().Service<arplatform::SharedARNetworkingFactory>();
  _session = factory.Create(manager->session());
  // Run again with shared experience on, so the session builds maps others can localize
  // against, and with tracking started afresh here: the host's heading now is the court's axis.
  manager->session()->Run(manager->BuildConfiguration(), arplatform::ARSessionRunOptions::ResetTracking);
  const auto& networking = _session->networking();
  _subs.Add(networking->Connected().Subscribe(
      [this](const arplatform::net::ConnectedArgs& a) { _connectedAsGuest = !(a.self == a.host); }));
  _subs.Add(networking->Disconnected().Subscribe([this] {
    // This phone leaves only by leaving the scene, so a disconnection while playing as the other
    // player means the host has gone (or its link did) and the session is closed.
    if (!_connectedAsGuest) return;
    _connectedAsGuest = false;
    _hostLeft = true;
    app().log().Info("The host left the game");
    ShowStatus("The host left the game. Press Play again, then Join to start a new game.");
  }));
  _subs.Add(networking->PeerRemoved().Subscribe([this](const arplatform::net::Peer&) {
    const auto& n = _session->networking();
    if (!n || !n->IsHost() || !n->OtherPeers().empty()) return;
    _otherLeft = true;
    app().log().Info("The other player left the game");
    ShowStatus("The other player left the game. Press Play again, then Join to start a new game.");
  }));
  networking->Join(sessionName);
  if (engine::Button* button = joinButton.get()) button->gameObject().SetActive(false);
}

void SharedSessionJoiner::ShowStatus(const std::string& text) {
  if (engine::Text* t = statusText.get()) t->text = text;
  if (engine::GameObject* panel = statusPanel.get()) panel->SetActive(true);
  if (engine::GameObject* again = playAgainButton.get()) again->SetActive(true);
}

void SharedSessionJoiner::PlayAgain() {
  if (engine::Scene* s = gameObject().scene()) app().LoadScene(s->buildIndex());
}

void SharedSessionJoiner::OnDestroy() {
  _subs.Clear();
  if (_session) _session->Dispose();
  _session = nullptr;
}

}  // namespace Korvel::TORVExamples::Pong
