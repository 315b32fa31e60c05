/*
 * Runs the replicated match from session creation to scoring. Start waits for a session and for
 * the feature download; the connected event then builds the replication objects, and a stable peer
 * leads to the spawning of paddles, field and ball. Once the shared start flag is set, Update
 * tests the local paddle against the ball: the host applies a hit directly, while other peers send
 * its direction to the authority. Score and start flag take effect through their fields' change
 * handlers.
 */
#include "networking/ponghlapi/game_controller.h"

#include "arplatform/sharedar/shared_ar_networking_factory.h"
#include "engine/scene/application.h"
#include "engine/scene/game_object.h"
#include "networking/pong/pong_table.h"
#include "networking/ponghlapi/ball_behaviour.h"
#include "networking/ponghlapi/networked_behaviours.h"

using arplatform::PeerState;
using arplatform::net::Channel;
using arplatform::net::DataDescriptor;
using arplatform::net::Peer;
using arplatform::net::Role;
using engine::GameObject;
using engine::Vector3;

namespace Korvel::TORVExamples::PongHLAPI {

namespace {
constexpr float kHitDistance = 0.25f;
constexpr float kPaddleOffset = 1.0f;
}  // namespace

void GameController::Start() {
  // Stays hidden until the host sees another peer become stable.
  if (GameObject* start = startGame.get()) start->SetActive(false);
  _createdSub = app().Service<arplatform::SharedARNetworkingFactory>().networkingInitialized().Subscribe(
      [this](const std::shared_ptr<arplatform::SharedARNetworking>& s) { OnSessionCreated(s); });
  arplatform::FeaturePreloadManager* preload = preloadManager.get();
  if (preload == nullptr) return;
  // With all features already present the join button is enabled at once, without waiting for a
  // progress event.
  if (preload->AreAllFeaturesDownloaded()) {
    OnPreloadFinished(true);
  } else {
    _preloadSub = preload->ProgressUpdated().Subscribe(
        [this](const arplatform::PreloadProgressUpdatedArgs& a) { PreloadProgressUpdated(a); });
  }
}

void GameController::PreloadProgressUpdated(const arplatform::PreloadProgressUpdatedArgs& args) {
  // Intermediate progress is ignored; the finishing event ends the subscription, so the outcome is
  // handled once.
  if (!args.PreloadAttemptFinished) return;
  _preloadSub.Reset();
  OnPreloadFinished(args.Failed.empty());
}

void GameController::OnPreloadFinished(bool success) {
  if (success) {
    if (engine::Button* join = joinButton.get()) join->interactable = true;
  } else {
    app().log().Error("Failed to download resources needed to run AR Multiplayer");
  }
}

void GameController::OnSessionCreated(const std::shared_ptr<arplatform::SharedARNetworking>& session) {
  // Drops the handlers of any previous session, so its events can no longer act on the new one.
  _sessionSubs.Clear();
  _session = session;
  _sessionSubs.Add(session->PeerStateReceived().Subscribe(
      [this](const arplatform::PeerStateReceivedArgs& a) { OnPeerStateReceived(a.peer, a.state); }));
  if (session->arSession())
    _sessionSubs.Add(
        session->arSession()->frameUpdated().Subscribe([this](const arplatform::ARFrame& f) { OnFrameUpdated(f); }));
  if (session->networking())
    _sessionSubs.Add(session->networking()->Connected().Subscribe(
        [this](const arplatform::net::ConnectedArgs& a) { OnDidConnect(a.self, a.host); }));
}

void GameController::OnDidConnect(const Peer& self, const Peer& host) {
  _isHost = self == host;
  _self = self;
  // Matters on a second connect: assigning over _manager directly would destroy the old session
  // while the spawner and fields built on it still exist.
  ReleaseReplication();
  _manager = std::make_unique<arplatform::net::ReplicationSession>(_session->networking(), kReplicationTag, &app().log());
  auto& group = _manager->CreateGroup(kGroupId);
  _spawner = std::make_unique<arplatform::net::NetworkSpawner>(*_manager, app());
  // Done on host and clients alike. An unset template is skipped here, and InstantiateObjects
  // skips it too.
  for (auto* t : {playingFieldTemplate.get(), ballTemplate.get(), paddleTemplate.get()})
    if (t != nullptr) _spawner->RegisterTemplate(*t);
  // The other players' paddles take the colour of their side: red for the host's, blue otherwise.
  _replicationSubs.Add(_spawner->RemoteSpawned().Subscribe([this, host](arplatform::net::NetworkedObject& o) {
    // The component check picks out paddles, as field and ball come through the same spawner. The
    // host peer is captured by value because this handler outlives the call.
    if (o.GetComponent<PlayerAvatarBehaviour>() != nullptr) Pong::TintPaddle(o.gameObject(), o.groupId().origin == host);
  }));

  _auth = std::make_unique<arplatform::net::GreedyAuthorityReplicator>(group, "pongHLAPIAuth");
  // Nothing waits for the outcome of the claim; OnHitReceived checks the local role when it needs
  // it.
  _auth->TryClaimRole(_isHost ? Role::Authority : Role::Observer, [] {}, [] {});

  const DataDescriptor fields = _auth->AuthToObserverDescriptor(Channel::ReliableUnordered);
  _fieldPosition = std::make_unique<arplatform::net::NetworkedField<Vector3>>(group, "fieldReplicator", fields);
  // Receivers only, because the handler puts the paddle on the +z side. The host's paddle belongs
  // on the -z side and is moved by InstantiateObjects.
  _replicationSubs.Add(_fieldPosition->ValueChangedIfReceiver().Subscribe(
      [this](const std::optional<Vector3>& v) { OnFieldPositionDidChange(v); }));
  _scoreText = std::make_unique<arplatform::net::NetworkedField<std::string>>(group, "scoreText", fields);
  _replicationSubs.Add(
      _scoreText->ValueChanged().Subscribe([this](const std::optional<std::string>& t) { OnScoreDidChange(t); }));
  // The host listens to its own change as well: this handler is the only place that sets
  // _gameStart.
  _gameStarted = std::make_unique<arplatform::net::NetworkedField<uint8_t>>(group, "gameStarted", fields);
  _replicationSubs.Add(
      _gameStarted->ValueChanged().Subscribe([this](const std::optional<uint8_t>& v) { OnGameStartedDidChange(v); }));

  _hitStreamReplicator = std::make_unique<arplatform::net::MessageStreamReplicator<Vector3>>(
      group, "hitMessageStream", DataDescriptor::AnyToAny(Channel::ReliableOrdered));
  _replicationSubs.Add(_hitStreamReplicator->MessageReceived().Subscribe(
      [this](const Vector3& d, const Peer& from) { OnHitReceived(d, from); }));
}

void GameController::OnPeerStateReceived(const Peer& peer, PeerState state) {
  // The own state is only shown and logged; _synced depends on another peer becoming stable.
  if (peer == static_cast<const Peer&>(_self)) {
    const std::string name = arplatform::ToString(state);
    if (engine::Text* t = score.get()) t->text = name;
    app().log().Info("We reached state " + name);
    return;
  }
  if (state != PeerState::Stable) return;
  _synced = true;
  // One paddle per player and one field: a later stable report (after a Limited spell, say)
  // leaves what exists where it is.
  if (_isHost) {
    // The _gameStart test keeps a later stable report from bringing the button back during a
    // match.
    if (GameObject* start = startGame.get(); start != nullptr && !_gameStart) start->SetActive(true);
    // The field first appears at the host camera's last known position; a tap can relocate it
    // afterwards.
    if (_playingField.get() == nullptr) InstantiateObjects(_location);
    return;
  }
  // The host's pose may not have arrived yet: the paddle is then placed with the first one.
  if (_player.get() == nullptr) _awaitingPoseOf = peer;
  PlaceOwnPaddleAtPeer();
}

// Tried on a stable report and again by every Update until the pose is known; an empty
// _awaitingPoseOf means nothing is pending. The peer's position stands in for the field centre: a
// pose at (0.4, 1.3, -2.4) puts the paddle at (0.4, 1.3, -1.4).
void GameController::PlaceOwnPaddleAtPeer() {
  if (_player.get() != nullptr || !_session || static_cast<const Peer&>(_awaitingPoseOf).IsEmpty()) return;
  engine::Matrix4x4 pose;
  if (!_session->TryGetLatestPeerPose(_awaitingPoseOf, pose)) return;
  // Cleared before spawning, so one pose leads to one spawn attempt.
  _awaitingPoseOf = Peer{};
  InstantiateObjects(pose.GetPosition());
}

void GameController::OnFrameUpdated(const arplatform::ARFrame& frame) {
  _location = frame.camera().transform().GetPosition();
  if (GameObject* player = _player.get()) {
    Vector3 p = player->transform().position();
    // Only x follows the camera, so the player steers by moving sideways; y and z keep the values
    // from spawning or relocation.
    p.x = _location.x;
    player->transform().position(p);
  }
}

void GameController::Update() {
  PlaceOwnPaddleAtPeer();
  // A paddle spawned just above can leave with this flush; data queued further down waits for the
  // next frame's.
  if (_manager) _manager->Flush();
  // Placement ends when the match starts, because the ball takes its court centre from its
  // position at that moment.
  if (_synced && !_gameStart && _isHost)
    if (auto touch = Pong::PlacementTouch(app(), startGame.get())) FindFieldLocation(*touch);
  if (!_gameStart) return;

  // Must come before the _recentlyHit test below: that test returns early, so a later call would
  // not be reached and the lockout could not run down.
  Pong::TickHitLockout(_recentlyHit, _hitLockout);
  GameObject* player = _player.get();
  GameObject* ball = _ball.get();
  if (player == nullptr || ball == nullptr || _recentlyHit) return;
  // Each peer tests its own paddle only, against the ball position it currently has.
  const auto direction = Pong::HitDirection(player->transform().position(), ball->transform().position(), kHitDistance);
  if (!direction) return;
  _recentlyHit = true;
  if (_isHost) {
    if (BallBehaviour* b = _ballBehaviour.get()) b->Hit(*direction);
  } else if (_hitStreamReplicator && _auth) {
    // Only the direction is sent; the authority applies its own current ball speed.
    _hitStreamReplicator->SendMessage(*direction, _auth->PeersWithRole(Role::Authority));
  }
}

void GameController::FindFieldLocation(const engine::Touch& touch) {
  if (auto position = Pong::FieldHit(app(), _session.get(), _camera.get(), touch)) InstantiateObjects(*position);
}

// Takes the field centre. A host that already has a field moves everything there; otherwise the
// peer spawns its own paddle and the host adds field and ball. For a centre at z = -2 the host's
// paddle stands at z = -3 and another peer's at z = -1.
void GameController::InstantiateObjects(Vector3 p) {
  // No spawner means not connected yet. OnDidConnect makes the fields along with it, so they are
  // used below without a check.
  if (!_spawner) return;
  const engine::Quaternion none = engine::Quaternion::identity();
  if (GameObject* field = _playingField.get(); field != nullptr && _isHost) {
    app().log().Info("Relocating the playing field!");
    // Tells the other peers to move their own paddles, over which this host has no authority.
    _fieldPosition->SetValue(p);
    if (GameObject* player = _player.get()) player->transform().position(p + Vector3{0, 0, -kPaddleOffset});
    field->transform().position(p);
    if (GameObject* ball = _ball.get()) ball->transform().position(p);
    return;
  }
  app().log().Info("Instantiating the playing field!");
  GameObject* paddle = paddleTemplate.get();
  if (paddle == nullptr) return;
  const Vector3 c{0, 0, _isHost ? -kPaddleOffset : kPaddleOffset};
  // Each peer holds the authority over its own paddle, so its movement is sent from here.
  if (auto* own = _spawner->Spawn(*paddle, p + c, none, Role::Authority)) {
    _player = engine::Ref<GameObject>(&own->gameObject());
    Pong::TintPaddle(own->gameObject(), _isHost);
  }
  if (!_isHost) return;
  if (GameObject* fieldTemplate = playingFieldTemplate.get())
    if (auto* field = _spawner->Spawn(*fieldTemplate, p, none)) _playingField = engine::Ref<GameObject>(&field->gameObject());
  _scoreText->SetValue(std::string("Score: 0 - 0"));
  GameObject* ballTemplateObject = ballTemplate.get();
  auto* ball = ballTemplateObject != nullptr ? _spawner->Spawn(*ballTemplateObject, p, none) : nullptr;
  if (ball == nullptr) return;
  // The cast gives null for a behaviour of another type, so users of _ballBehaviour check it
  // first.
  _ballBehaviour = engine::Ref<BallBehaviour>(dynamic_cast<BallBehaviour*>(ball->DefaultBehaviour()));
  _ball = engine::Ref<GameObject>(&ball->gameObject());
  // Lets the ball report goals; only the host's ball gets this link, and only the host handles
  // triggers.
  if (BallBehaviour* b = _ballBehaviour.get()) b->Controller = engine::Ref<GameController>(this);
}

void GameController::OnFieldPositionDidChange(const std::optional<Vector3>& position) {
  if (!position) return;
  if (GameObject* player = _player.get()) player->transform().position(*position + Vector3{0, 0, kPaddleOffset});
}

// A field without a value clears the text.
void GameController::OnScoreDidChange(const std::optional<std::string>& text) {
  if (engine::Text* t = score.get()) t->text = text.value_or("");
}

void GameController::OnGameStartedDidChange(const std::optional<uint8_t>& started) {
  // A field without a value counts as not started.
  _gameStart = started.value_or(0) != 0;
  if (!_gameStart) return;
  // How peers other than the host find the ball the host spawned.
  if (BallBehaviour* ball = app().FindObjectOfType<BallBehaviour>()) _ball = engine::Ref<GameObject>(&ball->gameObject());
}

// Does not set _gameStart itself; that follows from the field's change event, on the host as on
// the others.
void GameController::StartGame() {
  if (GameObject* start = startGame.get()) start->SetActive(false);
  if (_gameStarted) _gameStarted->SetValue(uint8_t{1});
  // Fixes the ball's present position as the court centre, so the field must be in place by now.
  if (BallBehaviour* b = _ballBehaviour.get()) b->GameStart(_isHost);
}

void GameController::OnHitReceived(const Vector3& direction, const Peer&) {
  app().log().Info("Ball was hit");
  // The stream is open from any peer to any peer, so the receiver checks that it holds the
  // authority before touching the ball.
  if (!_auth || _auth->LocalRole() != Role::Authority) return;
  BallBehaviour* ball = _ballBehaviour.get();
  if (ball != nullptr && ball->_gameStart && _isHost) {
    // Same rule as BallBehaviour::Hit: at speed 0.66 the direction (0, 0, -1) gives (0, 0, -0.66),
    // and the next hit uses 0.726.
    ball->_velocity = direction * ball->_initialVelocity;
    ball->_initialVelocity *= 1.1f;
  }
}

// The colour names the goal that was entered, so the point goes to the other side; anything but
// "red" scores for red. The text puts red first: one red and two blue points read "Score: 1 - 2".
void GameController::GoalScored(const std::string& color) {
  if (color == "red") {
    app().log().Info("Point scored for team blue. Setting score via HLAPI. Only host will receive this log entry.");
    _blueScore = _blueScore + 1;
  } else {
    app().log().Info("Point scored for team red. Setting score via HLAPI. Only host will receive this log entry.");
    _redScore = _redScore + 1;
  }
  if (_scoreText)
    _scoreText->SetValue("Score: " + std::to_string(_redScore) + " - " + std::to_string(_blueScore));
}

// Subscriptions go first so that no handler runs during the teardown; the objects then go in
// reverse order of creation, users before the session they are built on.
void GameController::ReleaseReplication() {
  _replicationSubs.Clear();
  _hitStreamReplicator = nullptr;
  _gameStarted = nullptr;
  _scoreText = nullptr;
  _fieldPosition = nullptr;
  _auth = nullptr;
  _spawner = nullptr;
  _manager = nullptr;
}

void GameController::OnDestroy() {
  // These handlers capture this controller, so they must not outlive it.
  _createdSub.Reset();
  _preloadSub.Reset();
  _sessionSubs.Clear();
  // The replication objects belong to this controller's session object; they go with it.
  ReleaseReplication();
}

}  // namespace Korvel::TORVExamples::PongHLAPI
