/*
 * Shows one peer's synchronization state as text and colour. The row needs both a session and a
 * peer, which may come in either order, so the two entry points each try to subscribe and the
 * attempt succeeds once both are known. State reports are then filtered by peer and written to the
 * widgets.
 */
#include "networking/widgets/sync_state_tracked_peer.h"

#include "arplatform/sharedar/shared_ar_networking_factory.h"
#include "engine/scene/application.h"

namespace Korvel::TORVExamples::Helpers {

using arplatform::PeerState;
using arplatform::SharedARNetworking;
using engine::Color;

// Stabilizing and Limited share magenta, so only the text tells them apart.
Color SyncStateTrackedPeer::IndicatorColor(PeerState state) {
  switch (state) {
    case PeerState::Unknown: return Color(1, 1, 1, 1);
    case PeerState::Initializing: return Color(1, 0.92156863f, 0.015686275f, 1);
    case PeerState::WaitingForLocalizationData: return Color(0, 1, 1, 1);
    case PeerState::Localizing: return Color(0, 0, 1, 1);
    case PeerState::Stabilizing: return Color(1, 0, 1, 1);
    case PeerState::Stable: return Color(0, 1, 0, 1);
    case PeerState::Limited: return Color(1, 0, 1, 1);
    case PeerState::Failed: return Color(1, 0, 0, 1);
  }
  // Reached only by a value outside the listed states, which reads as white like Unknown.
  return Color(1, 1, 1, 1);
}

void SyncStateTrackedPeer::Awake() {
  _createdSub = app().Service<arplatform::SharedARNetworkingFactory>().networkingInitialized().Subscribe(
      [this](const std::shared_ptr<SharedARNetworking>& s) { OnAnyInitialized(s); });
}

void SyncStateTrackedPeer::ListenToStates() {
  // Does nothing until both halves are known; whichever of OnAnyInitialized and SetupToTrackPeer
  // runs second makes the subscription.
  if (!_session || _trackedPeer.IsEmpty()) return;
  app().log().Info("SyncStateTrackedPeer listening to updates from " + _trackedPeer.ToString());
  _stateSub = _session->PeerStateReceived().Subscribe([this](const auto& a) { OnPeerStateReceived(a); });
}

void SyncStateTrackedPeer::OnAnyInitialized(const std::shared_ptr<SharedARNetworking>& session) {
  if (_session || !session || session->IsDisposed()) return;
  _session = session;
  _deinitSub = session->Deinitialized().Subscribe([this] { OnDeinitialized(); });
  ListenToStates();
}

void SyncStateTrackedPeer::SetupToTrackPeer(const arplatform::net::Peer& peer) {
  _trackedPeer = peer;
  // Placeholder until the first report arrives; the image keeps its present colour.
  UpdateIndicatorText(peer.ToString(_peerIdLimit) + " - UnknownSyncState");
  ListenToStates();
  _isSelf = _session && _session->networking() && peer == _session->networking()->Self();
}

void SyncStateTrackedPeer::OnPeerStateReceived(const arplatform::PeerStateReceivedArgs& args) {
  // The session reports the states of its peers through one event, so each row picks out its own.
  if (args.peer != _trackedPeer) return;
  UpdateIndicator(args.state);
}

void SyncStateTrackedPeer::UpdateIndicator(PeerState state) {
  // For an identifier shortened to abc123, the own row reads "abc123 (self) - Stable" and another
  // peer's "abc123 - Stable".
  UpdateIndicatorText(_trackedPeer.ToString(_peerIdLimit) + (_isSelf ? " (self)" : "") + " - " +
                      arplatform::ToString(state));
  if (auto* image = _connectedIndicator.get()) image->color = IndicatorColor(state);
}

void SyncStateTrackedPeer::UpdateIndicatorText(const std::string& text) {
  if (auto* t = _connectedIndicatorText.get()) t->text = text;
}

void SyncStateTrackedPeer::OnDeinitialized() {
  if (!_session) return;
  _stateSub.Reset();
  _deinitSub.Reset();
  _session.reset();
}

void SyncStateTrackedPeer::OnDestroy() {
  // Must come before the release below: with the session cleared, a new notification would be
  // accepted again.
  _createdSub.Reset();
  OnDeinitialized();
}

}  // namespace Korvel::TORVExamples::Helpers
