/*
 * Shows an instruction that fits the own device's synchronization state. Awake subscribes to
 * shared-AR sessions, and the first usable one is kept until it is deinitialized. Its state
 * reports are filtered to the own peer, turned into a text by role and QR setting, and shown, or
 * the text and backdrop are hidden when there is none.
 */
#include "networking/widgets/sync_state_help_text.h"

#include "arplatform/sharedar/shared_ar_networking_factory.h"
#include "engine/scene/application.h"

namespace Korvel::TORVExamples::Helpers {

using arplatform::PeerState;
using arplatform::SharedARNetworking;

SyncStateHelpText::SyncStateHelpText() {
  // This table also serves clients, as the fallback for every combination. Localizing and Stable
  // have no entry, so they show nothing unless an override has a text.
  _hostHelpText = {
      {PeerState::Unknown, "Waiting for connection."},
      {PeerState::Initializing, "AR stack is initializing. Please wait."},
      {PeerState::WaitingForLocalizationData,
       "Find 3D object with significant features. A shoe, for example. Point camera at object, stand 1 to 5 meters "
       "away, and move left and right keeping the object in frame."},
      {PeerState::Stabilizing,
       "Sync achieved with QR code. Drifting will occur and accumulate. Attempting to use colocalization backend to "
       "correct for drift. (Look at other networking examples for details on this process)"},
      {PeerState::Limited, "Limited"},
      {PeerState::Failed, "Sync failed. Restart app."},
  };
  _clientTextOverride = {
      {PeerState::WaitingForLocalizationData, "Wait until host localizes."},
      {PeerState::Localizing,
       "Point camera at the object the host scanned, stand 1 to 5 meters away, and move left and right keeping the "
       "object in frame."},
  };
  _qrHostHelpTextOverride = {
      {PeerState::WaitingForLocalizationData, "Scan a plane."},
      {PeerState::Stabilizing, "Using plane to localize. Tilt phone flat to see QR code and have client scan the code."},
  };
  _qrClientHelpTextOverride = {{PeerState::WaitingForLocalizationData, "Scan a plane."}};
}

void SyncStateHelpText::Awake() {
  _createdSub = app().Service<arplatform::SharedARNetworkingFactory>().networkingInitialized().Subscribe(
      [this](const std::shared_ptr<SharedARNetworking>& s) { OnAnyInitialized(s); });
}

void SyncStateHelpText::Show() {
  if (auto* t = _helpText.get()) t->enabled(true);
  if (auto* b = _backdrop.get()) b->enabled(true);
}

void SyncStateHelpText::Hide() {
  if (auto* t = _helpText.get()) t->enabled(false);
  if (auto* b = _backdrop.get()) b->enabled(false);
}

void SyncStateHelpText::OnAnyInitialized(const std::shared_ptr<SharedARNetworking>& session) {
  // A second session is ignored while one is held, so the subscriptions below are never added for
  // two sessions at once.
  if (_session || !session || session->IsDisposed()) return;
  _session = session;
  _sessionSubs.Add(session->Deinitialized().Subscribe([this] { OnDeinitialized(); }));
  _sessionSubs.Add(session->PeerStateReceived().Subscribe([this](const auto& a) { OnPeerStateReceived(a); }));
}

void SyncStateHelpText::OnDeinitialized() {
  // OnDestroy calls this too, possibly after the session has already been let go.
  if (!_session) return;
  _sessionSubs.Clear();
  _session.reset();
}

// Looks in the override table for the role and QR setting first, then in the host table. A client
// with QR in Localizing finds nothing in either and gets an empty text, because the client
// override is read only without QR.
std::string SyncStateHelpText::TextFor(PeerState state, bool isHost) const {
  auto lookup = [state](const Table& table) {
    auto it = table.find(state);
    return it == table.end() ? std::string() : it->second;
  };
  std::string text;
  if (isHost)
    text = _usingQR ? lookup(_qrHostHelpTextOverride) : std::string();
  else
    text = _usingQR ? lookup(_qrClientHelpTextOverride) : lookup(_clientTextOverride);
  if (text.empty()) text = lookup(_hostHelpText);
  return text;
}

void SyncStateHelpText::OnPeerStateReceived(const arplatform::PeerStateReceivedArgs& args) {
  // Reports arrive for other peers as well, and only the own state chooses the instruction.
  if (!_session || !_session->networking() || args.peer != _session->networking()->Self()) return;
  const auto& networking = *_session->networking();
  // The check for an empty own peer keeps two empty peers from comparing equal and passing as the
  // host.
  std::string text = TextFor(args.state, !networking.Self().IsEmpty() && networking.Self() == networking.Host());
  if (text.empty()) return Hide();
  if (auto* t = _helpText.get()) t->text = text;
  Show();
}

void SyncStateHelpText::OnDestroy() {
  // Dropped first, so that no new session can be taken once the current one is released.
  _createdSub.Reset();
  OnDeinitialized();
}

}  // namespace Korvel::TORVExamples::Helpers
