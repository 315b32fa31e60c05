/*
 * Turns the events of shared-AR sessions into indicators and log lines, and the scene's buttons
 * into calls on the session. Awake subscribes to the networking factory; each session it reports
 * is stored and its pose, state, data, peer and map events are bound to handlers here. The button
 * methods and the greeting act on the stored session, which is the latest one, and do nothing
 * without it. Subscriptions of the sessions collect in one set and are dropped together in
 * OnDestroy.
 */
#include "networking/sharedar/shared_ar_session_example_manager.h"

#include "arplatform/sharedar/shared_ar_networking_factory.h"
#include "engine/scene/application.h"

namespace Korvel::TORVExamples {

using arplatform::ARSession;
using arplatform::PeerState;
using arplatform::SharedARNetworking;
using arplatform::net::Channel;
using arplatform::net::Peer;

namespace {
// Both payloads are all zeros and the receiver logs the length alone, so the differing lengths, 7
// for a greeting and 11 for a test, are what tells the messages apart in the log.
constexpr uint32_t kGreetingTag = 3;
constexpr size_t kGreetingLength = 7;
constexpr uint32_t kTestTag = 4;
constexpr size_t kTestLength = 11;
}  // namespace

void SharedArSessionExampleManager::Awake() {
  _isPoseBroadcastingEnabled = true;
  _createdSub = app().Service<arplatform::SharedARNetworkingFactory>().networkingInitialized().Subscribe(
      [this](const std::shared_ptr<SharedARNetworking>& s) { OnSessionCreated(s); });
}

void SharedArSessionExampleManager::OnSessionCreated(const std::shared_ptr<SharedARNetworking>& session) {
  if (!session || session->IsDisposed()) return;
  // Stored before the handlers are bound, because OnDidAddPeer needs the session to send its
  // greeting.
  _session = session;
  auto& networking = *session->networking();
  _sessionSubs.Add(session->PeerPoseReceived().Subscribe([this](const auto& a) { OnPeerPoseReceived(a); }));
  _sessionSubs.Add(session->PeerStateReceived().Subscribe([this](const auto& a) { OnPeerStateReceived(a); }));
  _sessionSubs.Add(networking.PeerDataReceived().Subscribe([this](const auto& a) { OnDidReceiveDataFromPeer(a); }));
  _sessionSubs.Add(networking.PeerAdded().Subscribe([this](const Peer& p) { OnDidAddPeer(p); }));
  _sessionSubs.Add(networking.PeerRemoved().Subscribe([this](const Peer& p) { OnDidRemovePeer(p); }));
  _sessionSubs.Add(session->arSession()->mapsAdded().Subscribe([this](const ARSession::MapList& maps) {
    for (const auto& m : maps) app().log().Info("Added map " + m->identifier().ToString());
  }));
  _sessionSubs.Add(session->arSession()->mapsUpdated().Subscribe([this](const ARSession::MapList& maps) {
    for (const auto& m : maps) app().log().Info("Updated map " + m->identifier().ToString());
  }));
  // Peers that joined before this component heard of the session still get an indicator.
  if (networking.IsConnected()) {
    // The list is kept in a local while it is walked, as each step sends data. These peers go
    // through the same path as later arrivals, so they are greeted too.
    auto others = networking.OtherPeers();
    for (const Peer& p : others) OnDidAddPeer(p);
  }
}

// The indicator comes first and does not depend on the session; the greeting goes to the new peer
// alone, over a reliable channel.
void SharedArSessionExampleManager::OnDidAddPeer(const Peer& peer) {
  _indicators.Add(app(), _peerIndicatorTemplate.get(), peer);
  if (!_session || !_session->networking()) return;
  const std::vector<uint8_t> greeting(kGreetingLength, 0);
  _session->networking()->SendDataToPeer(kGreetingTag, greeting, peer, Channel::ReliableUnordered, false);
}

void SharedArSessionExampleManager::OnDidRemovePeer(const Peer& peer) { _indicators.Remove(app(), peer); }

void SharedArSessionExampleManager::OnPeerPoseReceived(const arplatform::PeerPoseReceivedArgs& args) {
  _indicators.Pose(args.peer, args.pose);
}

void SharedArSessionExampleManager::OnPeerStateReceived(const arplatform::PeerStateReceivedArgs& args) {
  app().log().Info(std::string("Received state: '") + arplatform::ToString(args.state) + "' from '" +
                   Short(args.peer) + "'");
  // Every state has been logged by now; the rest concerns failures and needs networking to compare
  // the peer with and to leave.
  if (args.state != PeerState::Failed || !_session || !_session->networking()) return;
  // Only the own device's failure ends the session here; other peers' failures are logged.
  if (args.peer == _session->networking()->Self()) _session->networking()->Leave();
}

void SharedArSessionExampleManager::OnDidReceiveDataFromPeer(const arplatform::net::PeerDataReceivedArgs& args) {
  app().log().Info("Received data of length: '" + std::to_string(args.data.size()) + "', from '" + Short(args.peer) +
                   "'");
}

void SharedArSessionExampleManager::DebugSendMessage() {
  if (!_session || !_session->networking() || !_session->networking()->IsConnected()) return;
  const std::vector<uint8_t> bytes(kTestLength, 0);
  // Sent over an unreliable channel, so unlike the greeting a test message may be lost.
  _session->networking()->BroadcastData(kTestTag, bytes, Channel::UnreliableUnordered, true);
}

// The flag and the caption change only together with a call on the session, so a press before any
// session exists leaves both as they are. The caption names what the next press will do, not the
// current state.
void SharedArSessionExampleManager::TogglePoseBroadcast() {
  if (!_session) return;
  if (_isPoseBroadcastingEnabled) {
    _session->DisablePoseBroadcasting();
    _isPoseBroadcastingEnabled = false;
    if (auto* t = _togglePoseText.get()) t->text = "Enable Pose Broadcasting";
  } else {
    _session->EnablePoseBroadcasting();
    _isPoseBroadcastingEnabled = true;
    if (auto* t = _togglePoseText.get()) t->text = "Disable Pose Broadcasting";
  }
}

void SharedArSessionExampleManager::SetPoseLatency(const std::string& text) {
  int64_t latency = 0;
  // Text that does not parse leaves the session's latency unchanged and logs nothing.
  if (!_session || !Helpers::ParsePoseLatency(text, latency)) return;
  _session->SetTargetPoseLatency(latency);
  app().log().Info("Set target pose latency to " + std::to_string(latency));
}

void SharedArSessionExampleManager::OnDestroy() {
  // The factory's subscription goes first so that no new session can be taken up while the rest is
  // dropped. All the callbacks capture `this` and must not outlive the component.
  _createdSub.Reset();
  _sessionSubs.Clear();
  _session.reset();
}

}  // namespace Korvel::TORVExamples
