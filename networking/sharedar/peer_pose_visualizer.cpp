/*
 * Turns the events of one shared-AR session into changes of the indicator table. Awake listens for
 * initialized sessions, and OnAnyInitialized adopts one and subscribes to its peer and pose
 * events. Those subscriptions live as long as the session is held and are dropped together with it
 * in OnDeinitialized.
 */
#include "networking/sharedar/peer_pose_visualizer.h"

#include "arplatform/sharedar/shared_ar_networking_factory.h"
#include "engine/scene/application.h"

namespace Korvel::TORVExamples::Helpers {

using arplatform::SharedARNetworking;
using arplatform::net::Peer;

void PeerPoseVisualizer::Awake() {
  _isPoseBroadcastingEnabled = true;
  _createdSub = app().Service<arplatform::SharedARNetworkingFactory>().networkingInitialized().Subscribe(
      [this](const std::shared_ptr<SharedARNetworking>& s) { OnAnyInitialized(s); });
}

void PeerPoseVisualizer::OnAnyInitialized(const std::shared_ptr<SharedARNetworking>& session) {
  // The first live session wins and later ones are ignored while it is held. Once OnDeinitialized
  // has cleared it, the next initialized session can be adopted.
  if (_session || !session || session->IsDisposed()) return;
  _session = session;
  _sessionSubs.Add(session->Deinitialized().Subscribe([this] { OnDeinitialized(); }));
  _sessionSubs.Add(session->PeerPoseReceived().Subscribe([this](const auto& a) { OnPeerPoseReceived(a); }));
  _sessionSubs.Add(session->networking()->PeerAdded().Subscribe([this](const Peer& p) { OnDidAddPeer(p); }));
  _sessionSubs.Add(session->networking()->PeerRemoved().Subscribe([this](const Peer& p) { OnDidRemovePeer(p); }));
}

void PeerPoseVisualizer::OnDeinitialized() {
  // Reached from the session's event and from OnDestroy; without a session the call does nothing.
  if (!_session) return;
  _sessionSubs.Clear();
  _session.reset();
}

void PeerPoseVisualizer::OnDidAddPeer(const Peer& peer) { _indicators.Add(app(), _peerIndicatorTemplate.get(), peer); }

void PeerPoseVisualizer::OnDidRemovePeer(const Peer& peer) { _indicators.Remove(app(), peer); }

void PeerPoseVisualizer::OnPeerPoseReceived(const arplatform::PeerPoseReceivedArgs& args) {
  _indicators.Pose(args.peer, args.pose);
}

void PeerPoseVisualizer::TogglePoseBroadcast() {
  if (!_session) return;
  _isPoseBroadcastingEnabled = !_isPoseBroadcastingEnabled;
  if (_isPoseBroadcastingEnabled)
    _session->EnablePoseBroadcasting();
  else
    _session->DisablePoseBroadcasting();
  // The label names what the next press will do, so it reads "Disable" while broadcasting is on.
  if (auto* t = _togglePoseText.get())
    t->text = _isPoseBroadcastingEnabled ? "Disable Pose Broadcasting" : "Enable Pose Broadcasting";
}

void PeerPoseVisualizer::SetPoseLatency(const std::string& text) {
  int64_t latency = 0;
  if (!_session || !ParsePoseLatency(text, latency)) return;
  _session->SetTargetPoseLatency(latency);
  app().log().Info("Set target pose latency to " + std::to_string(latency));
}

void PeerPoseVisualizer::OnDestroy() {
  // Dropped first, so no new session can be adopted once the current one is let go.
  _createdSub.Reset();
  OnDeinitialized();
}

}  // namespace Korvel::TORVExamples::Helpers
