/*
 * Gates joining on two conditions, downloaded resources and an idle session, and creates the
 * session only when it is first needed. Start and OnProgress settle whether the resources are
 * ready, and Update turns that and the session's state into widget states every frame. Join checks
 * the conditions again before acting.
 */
#include "networking/sharedar/shared_ar_join_panel.h"

#include <cmath>

#include "arplatform/sharedar/shared_ar_networking_factory.h"
#include "engine/scene/application.h"

namespace Korvel::TORVExamples {

using arplatform::net::NetworkingSession;

void SharedArJoinPanel::Start() {
  if (joinButton) _subs.Add(joinButton->onClick.Subscribe([this] { Join(); }));
  if (leaveButton) _subs.Add(leaveButton->onClick.Subscribe([this] { Leave(); }));
  auto* preload = preloadManager.get();
  // Without a preload manager there is nothing to wait for, so joining is allowed at once.
  if (preload == nullptr || preload->AreAllFeaturesDownloaded()) {
    _preloaded = true;
    if (auto* t = preloadText.get()) t->text = "Shared AR resources ready";
    return;
  }
  _subs.Add(preload->ProgressUpdated().Subscribe([this](const auto& a) { OnProgress(a); }));
}

void SharedArJoinPanel::OnProgress(const arplatform::PreloadProgressUpdatedArgs& args) {
  auto* t = preloadText.get();
  if (!args.PreloadAttemptFinished) {
    // Rounded down, so 0.999 shows 99% and 100% appears only at full progress.
    if (t) t->text = "Preparing shared AR: " + std::to_string(static_cast<int>(std::floor(args.Progress * 100))) + "%";
    return;
  }
  // _preloaded is left unset here, which keeps Update from enabling the join button.
  if (!args.Failed.empty()) {
    app().log().Error("Failed to download resources needed to run AR Multiplayer");
    if (t) t->text = "Shared AR resources failed to download";
    return;
  }
  _preloaded = true;
  if (t) t->text = "Shared AR resources ready";
}

void SharedArJoinPanel::Update() {
  // No session yet and a disposed one both count as idle. The order matters, since the state can
  // be read only from an existing session.
  bool idle = !_session || _session->IsDisposed() || _session->networking()->state() == NetworkingSession::State::Initialized;
  auto* field = idField.get();
  if (field) field->interactable = idle;
  if (auto* join = joinButton.get()) join->interactable = _preloaded && idle && field && !field->GetSessionID().empty();
  if (auto* leave = leaveButton.get()) leave->interactable = !idle;
}

void SharedArJoinPanel::Join() {
  auto* field = idField.get();
  if (!_preloaded || field == nullptr || field->GetSessionID().empty()) return;
  // A live session from an earlier press is reused; a new one is made only if there is none or it
  // was disposed.
  if (!_session || _session->IsDisposed()) {
    auto* manager = arSessionManager.get();
    auto& factory = app().Service<arplatform::SharedARNetworkingFactory>();
    _session = manager && manager->session() ? factory.Create(manager->session()) : factory.Create();
    // An AR session that came with the factory's own networking session is started here; one from
    // the manager is not run again.
    if (!manager || !manager->session()) _session->arSession()->Run({.isSharedExperienceEnabled = true});
  }
  if (_session->networking()->state() == NetworkingSession::State::Initialized)
    _session->networking()->Join(field->GetSessionID());
}

void SharedArJoinPanel::Leave() {
  if (_session && !_session->IsDisposed()) _session->networking()->Leave();
}

void SharedArJoinPanel::OnDestroy() {
  _subs.Clear();
  if (_session) _session->Dispose();
  _session.reset();
}

}  // namespace Korvel::TORVExamples
