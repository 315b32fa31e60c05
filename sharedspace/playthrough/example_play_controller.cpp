/*
 * Plays out a multiplayer session by script. Awake sets up the mock players, Start subscribes to
 * the services' creation events and starts the PlaythroughConnects routine, and the local
 * networking is created there. The routine waits between its steps while the event handlers log
 * what the local phone sees. OnDestroy drops the handlers before it closes the sessions.
 */
#include "sharedspace/playthrough/example_play_controller.h"

#include "arplatform/ar_log.h"
#include "arplatform/ar_session_factory.h"
#include "arplatform/net/device_networking.h"
#include "arplatform/sharedar/shared_ar_networking_factory.h"
#include "engine/core/format.h"
#include "engine/scene/application.h"

namespace Korvel::TORVExamples::Vantle {

using namespace arplatform;

void ExamplePlayController::Awake() {
  // The tool's players exist once play begins: a phone of their own each, in this process.
  _playConfiguration.Initialize(app());
}

void ExamplePlayController::Start() {
  app().Service<ARLog>().EnableLogFeature(ARLog::kMockPlay);
  // Subscribed before the routine starts, because the routine's Create sets these events off and a
  // later subscription would miss them.
  _subscriptions.Add(app().Service<ARSessionFactory>().sessionInitialized().Subscribe([this](const auto& session) {
    _arSession = session;
    app().log().Info("Local ARSession initialized");
  }));
  _subscriptions.Add(app().Service<net::DeviceNetworking>().service().SubscribeNetworkingCreated([this](const auto& n) {
    _networking = n;
    app().log().Info("Local Networking initialized");
  }));
  _subscriptions.Add(app().Service<SharedARNetworkingFactory>().networkingInitialized().Subscribe([this](const auto& s) {
    _sharedArNetworking = s;
    app().log().Info("Local SharedARNetworking initialized");
  }));
  const std::string quickstart = "Quickstart";
  // The ten characters as bytes, without a terminating zero. The local phone and the mock players
  // join under the same bytes, which puts them in one session.
  _sessionIdentifier.assign(quickstart.begin(), quickstart.end());
  _arConfiguration = {};
  _arConfiguration.planeDetection = PlaneDetection::Horizontal | PlaneDetection::Vertical;
  _arConfiguration.isSharedExperienceEnabled = true;
  StartRoutine(PlaythroughConnects());
}

// With two networking players the waits put their joins at about 2 and 4 seconds and the Stable
// states at about 6; with none, the single wait after the loop ends the script at about 2.
engine::Routine ExamplePlayController::PlaythroughConnects() {
  _created = app().Service<SharedARNetworkingFactory>().Create();
  _created->networking()->Join(_sessionIdentifier, {}, 0);
  _created->arSession()->Run(_arConfiguration);
  _subscriptions.Add(_created->arSession()->mapsAdded().Subscribe([this](const auto& maps) { OnMapsAdded(maps); }));
  _subscriptions.Add(_created->networking()->PeerAdded().Subscribe([this](const auto& peer) { OnPeerAdded(peer); }));
  _subscriptions.Add(_created->PeerStateReceived().Subscribe([this](const auto& a) { OnPeerStateReceived(a); }));
  _subscriptions.Add(_created->PeerPoseReceived().Subscribe([this](const auto& a) { OnPeerPoseReceived(a); }));

  for (const MockPlayerProfile* profile : _playConfiguration.ActiveProfiles()) {
    // Tested before the wait, so a profile without networking takes up no time.
    if (!profile->usesNetworking) continue;
    co_await engine::WaitForSeconds(2.0f);
    MockPlayer* player = _playConfiguration.GetMockPlayer(*profile);
    if (player == nullptr) continue;
    if (player->networking()) player->networking()->Join(_sessionIdentifier, {}, 0);
    if (player->arSession()) player->arSession()->Run(_arConfiguration);
  }
  co_await engine::WaitForSeconds(2.0f);
  for (const MockPlayerProfile* profile : _playConfiguration.ActiveProfiles()) {
    // Chosen by shared AR alone: a player that the loop above left out for lack of networking is
    // marked too.
    if (!profile->usesSharedARNetworking) continue;
    MockPlayer* player = _playConfiguration.GetMockPlayer(*profile);
    if (player != nullptr && player->sharedArNetworking()) player->SetPeerState(PeerState::Stable);
  }
  _done = true;
}

std::string ExamplePlayController::PlayerText(const net::Peer& peer) const {
  // A peer that belongs to no mock player is shown by its own text.
  const MockPlayer* player = _playConfiguration.GetMockPlayer(peer);
  return player != nullptr ? player->ToString() : peer.ToString();
}

void ExamplePlayController::OnMapsAdded(const ARSession::MapList& maps) {
  // Until a session is known and has a current frame, the total is logged as 0.
  const ARFrame* frame = _arSession ? _arSession->currentFrame() : nullptr;
  const size_t total = frame != nullptr ? frame->maps().size() : 0;
  app().log().Info("Added " + std::to_string(maps.size()) + " maps (total = " + std::to_string(total) + ")");
}

void ExamplePlayController::OnPeerAdded(const net::Peer& peer) {
  app().log().Info("Added player: " + PlayerText(peer));
}

void ExamplePlayController::OnPeerStateReceived(const PeerStateReceivedArgs& args) {
  app().log().Info(std::string("Received state ") + ToString(args.state) + " from player " + PlayerText(args.peer) + ")");
}

void ExamplePlayController::OnPeerPoseReceived(const PeerPoseReceivedArgs& args) {
  app().log().Info("Received pose (T: " + engine::fmtx::ToString(args.pose.GetPosition()) + " R: " +
                   engine::fmtx::ToString(args.pose.rotation()) + ") from player " + PlayerText(args.peer) + ")");
}

void ExamplePlayController::OnDestroy() {
  // The handlers capture this and must not run while the sessions close. The null tests cover a
  // controller destroyed before its routine has made anything.
  _subscriptions.Clear();
  if (_arSession) _arSession->Dispose();
  if (_networking) _networking->Release();
  if (_sharedArNetworking) _sharedArNetworking->Dispose();
  if (_created) _created->Dispose();
}

}  // namespace Korvel::TORVExamples::Vantle
