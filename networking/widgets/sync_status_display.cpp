/*
 * Writes the events of one shared-AR session into text labels. Awake hides the panel and listens
 * to the session factory; each live session it reports replaces the one followed before, together
 * with its four event subscriptions. The connection stores a start time, and the device's own
 * change to Stable is measured against it. Labels are optional, so every handler tests its label
 * before writing.
 */
#include "networking/widgets/sync_status_display.h"

#include "arplatform/sharedar/shared_ar_networking_factory.h"
#include "engine/core/format.h"
#include "engine/scene/application.h"

namespace Korvel::TORV::Extensions {

using arplatform::PeerState;
using arplatform::SharedARNetworking;

double SyncStatusDisplay::LocalClockSeconds() const { return app().time().time(); }

void SyncStatusDisplay::Awake() {
  if (auto* b = _hideButton.get()) _buttonSubs.Add(b->onClick.Subscribe([this] { HideDisplay(); }));
  if (auto* b = _showButton.get()) _buttonSubs.Add(b->onClick.Subscribe([this] { ShowDisplay(); }));
  HideDisplay();
  _createdSub = app().Service<arplatform::SharedARNetworkingFactory>().networkingInitialized().Subscribe(
      [this](const std::shared_ptr<SharedARNetworking>& s) { OnAnyInitialized(s); });
}

void SyncStatusDisplay::ShowDisplay() {
  if (auto* d = _display.get()) d->SetActive(true);
}

void SyncStatusDisplay::HideDisplay() {
  if (auto* d = _display.get()) d->SetActive(false);
}

void SyncStatusDisplay::OnAnyInitialized(const std::shared_ptr<SharedARNetworking>& session) {
  if (!session || session->IsDisposed()) return;
  // The previous session's handlers go first; otherwise two sessions would write to the same
  // labels.
  _sessionSubs.Clear();
  _session = session;
  _sessionSubs.Add(session->networking()->Connected().Subscribe([this](const auto& a) { OnDidConnect(a); }));
  _sessionSubs.Add(session->arSession()->frameUpdated().Subscribe([this](const auto& f) { OnFrameUpdated(f); }));
  _sessionSubs.Add(session->PeerStateReceived().Subscribe([this](const auto& a) { OnPeerStateReceived(a); }));
  _sessionSubs.Add(session->PeerPoseReceived().Subscribe([this](const auto& a) { OnPeerPoseReceived(a); }));
}

void SyncStatusDisplay::OnDidConnect(const arplatform::net::ConnectedArgs& args) {
  _initialTime = LocalClockSeconds();
  // Only the host gets this text here. On other devices the label is filled by OnPeerPoseReceived.
  if (args.self == args.host)
    if (auto* t = _hostText.get()) t->text = "I am the host";
}

void SyncStatusDisplay::OnFrameUpdated(const arplatform::ARFrame& frame) {
  if (auto* t = _localText.get()) t->text = "Local Position: " + engine::fmtx::ToString(frame.camera().transform().GetPosition());
}

void SyncStatusDisplay::OnPeerStateReceived(const arplatform::PeerStateReceivedArgs& args) {
  // States of other peers are dropped, so the label and the timing concern this device alone.
  if (!_session || !_session->networking() || args.peer != _session->networking()->Self()) return;
  if (auto* t = _syncStateText.get()) t->text = arplatform::ToString(args.state);
  if (args.state != PeerState::Stable) return;
  // The clock counts in seconds: connected at 12.0 and stable at 13.5 gives 1500 ms. A later
  // Stable report measures again from the same connection.
  double elapsedMs = (LocalClockSeconds() - _initialTime) * 1000.0;
  if (auto* t = _timeToSyncText.get()) t->text = "Synced in: " + engine::fmtx::Fixed(elapsedMs, 3) + " ms";
}

void SyncStatusDisplay::OnPeerPoseReceived(const arplatform::PeerPoseReceivedArgs& args) {
  // Only the host's pose passes; other peers' poses would overwrite the host's position.
  if (!_session || !_session->networking() || args.peer != _session->networking()->Host()) return;
  if (auto* t = _hostText.get()) t->text = "Host Position: " + engine::fmtx::ToString(args.pose.GetPosition());
}

void SyncStatusDisplay::OnDestroy() {
  // The factory subscription ends first, so no new session can be taken up while the rest is
  // dropped.
  _createdSub.Reset();
  _buttonSubs.Clear();
  _sessionSubs.Clear();
  _session.reset();
}

}  // namespace Korvel::TORV::Extensions
