/*
 * Drives one phone's side of the match. Start hooks up session creation and preloading; a created
 * session brings the pose, state, frame and connection events plus a new MessagingManager, and
 * those events fill the flags that Update reads. The host's placement or start creates the objects
 * and announces them, and the other phone builds its own set when that message calls
 * InstantiateObjects. From then on both phones test their own paddle against the ball, but a hit
 * takes effect only on the host's ball.
 */
#include "networking/pong/game_controller.h"

#include "arplatform/sharedar/shared_ar_networking_factory.h"
#include "engine/scene/application.h"
#include "engine/scene/game_object.h"
#include "networking/pong/ball_behaviour.h"
#include "networking/pong/pong_table.h"

using arplatform::PeerState;
using arplatform::net::Peer;
using engine::GameObject;
using engine::Vector3;

namespace Korvel::TORVExamples::Pong {

namespace {
constexpr float kHitDistance = 0.5f;
constexpr float kPaddleOffset = 2.0f;  // metres along world z from the field's centre
}  // namespace

void GameController::Start() {
  if (GameObject* start = startGameButton.get()) start->SetActive(false);
  // Subscribed before the preload checks, whose early returns would otherwise skip it.
  _createdSub = app().Service<arplatform::SharedARNetworkingFactory>().networkingInitialized().Subscribe(
      [this](const std::shared_ptr<arplatform::SharedARNetworking>& s) { OnSessionCreated(s); });
  arplatform::FeaturePreloadManager* preload = preloadManager.get();
  if (preload == nullptr) return;
  // With every feature already in the cache no report may ever finish an attempt.
  if (preload->AreAllFeaturesDownloaded()) {
    if (engine::Button* join = joinButton.get()) join->interactable = true;
    return;
  }
  _preloadSub = preload->ProgressUpdated().Subscribe(
      [this](const arplatform::PreloadProgressUpdatedArgs& a) { PreloadProgressUpdated(a); });
}

void GameController::PreloadProgressUpdated(const arplatform::PreloadProgressUpdatedArgs& args) {
  // Progress reports before the end of an attempt are ignored. A failed attempt keeps the
  // subscription, so a later successful one can still enable the join button.
  if (!args.PreloadAttemptFinished) return;
  if (!args.Failed.empty()) {
    app().log().Error("Failed to download resources needed to run AR Multiplayer");
    return;
  }
  if (engine::Button* join = joinButton.get()) join->interactable = true;
  _preloadSub.Reset();
}

void GameController::OnSessionCreated(const std::shared_ptr<arplatform::SharedARNetworking>& session) {
  // Drops the handlers of an earlier session first, so that its events no longer reach this
  // controller.
  _sessionSubs.Clear();
  _session = session;
  _sessionSubs.Add(session->PeerPoseReceived().Subscribe(
      [this](const arplatform::PeerPoseReceivedArgs& a) { OnPeerPoseReceived(a.peer, a.pose); }));
  _sessionSubs.Add(session->PeerStateReceived().Subscribe(
      [this](const arplatform::PeerStateReceivedArgs& a) { OnPeerStateReceived(a.peer, a.state); }));
  if (session->arSession())
    _sessionSubs.Add(
        session->arSession()->frameUpdated().Subscribe([this](const arplatform::ARFrame& f) { OnFrameUpdated(f); }));
  if (session->networking())
    _sessionSubs.Add(session->networking()->Connected().Subscribe(
        [this](const arplatform::net::ConnectedArgs& a) { OnDidConnect(a.self, a.host); }));
  // Destroy cuts the old manager off from its session at once, even if something else still holds
  // a reference to it.
  if (MessagingManager* old = _messagingManager.get()) old->Destroy();
  _messagingManager = std::make_shared<MessagingManager>();
  _messagingManager->InitializeMessagingManager(session->networking(), this);
  // A ball that outlived the earlier session must be handed to the new manager, or incoming hits
  // would find no ball.
  if (BallBehaviour* ball = _ballBehaviour.get()) _messagingManager->SetBallReference(ball);
}

void GameController::OnDidConnect(const Peer& self, const Peer& host) {
  _self = self;
  _host = host;
  // Until this runs the phone counts as a non-host, which affects the paddle side, the start
  // button and who announces the field.
  _isHost = self == host;
}

void GameController::OnPeerStateReceived(const Peer& peer, PeerState state) {
  // The cast takes the Peer out of its Transient wrapper for the comparison. A state report about
  // this phone only changes the text and log; one about the other phone can unlock the game.
  if (peer == static_cast<const Peer&>(_self)) {
    UpdateOwnState(state);
  } else {
    UpdatePeerState(state);
  }
}

void GameController::UpdateOwnState(PeerState state) {
  const std::string name = arplatform::ToString(state);
  SetScoreText(name);
  app().log().Info("We reached state " + name);
}

void GameController::UpdatePeerState(PeerState state) {
  if (state != PeerState::Stable) return;
  _isSynced = true;
  // Once the game runs, a later stable report (after a Limited spell) brings no start button back.
  if (_isHost && !_isGameStarted)
    if (GameObject* start = startGameButton.get()) start->SetActive(true);
}

void GameController::OnPeerPoseReceived(const Peer&, const engine::Matrix4x4& pose) {
  GameObject* opponent = _opponent.get();
  if (opponent == nullptr) return;
  // Only x follows the pose; y and z stay where the field placement put the paddle.
  Vector3 p = opponent->transform().position();
  p.x = pose.GetPosition().x;
  opponent->transform().position(p);
}

void GameController::OnFrameUpdated(const arplatform::ARFrame& frame) {
  // Stored even while there are no paddles, because StartGame uses it as the field position when
  // none was tapped.
  _location = frame.camera().transform().GetPosition();
  GameObject* player = _player.get();
  if (player == nullptr) return;
  Vector3 p = player->transform().position();
  p.x = _location.x;
  player->transform().position(p);
}

void GameController::Update() {
  // The host may move the field as often as it likes until the game starts; after that, taps are
  // no longer looked at.
  if (_isSynced && !_isGameStarted && _isHost)
    if (auto touch = PlacementTouch(app(), startGameButton.get())) FindFieldLocation(*touch);
  if (!_isGameStarted) return;

  TickHitLockout(_recentlyHit, _hitLockout);
  GameObject* player = _player.get();
  GameObject* ball = _ball.get();
  // The flag stops one contact, which can last several frames, from counting as several hits. It
  // is tested after the tick, so a lockout that ends this frame allows a hit in the same frame.
  if (player == nullptr || ball == nullptr || _recentlyHit) return;
  const auto direction = HitDirection(player->transform().position(), ball->transform().position(), kHitDistance);
  if (!direction) return;
  app().log().Info("We hit the ball!");
  _recentlyHit = true;
  // The host changes its ball directly. The other phone only asks for the hit by message, and sees
  // the result in the positions that come back.
  if (_isHost) {
    if (BallBehaviour* b = _ballBehaviour.get()) b->Hit(*direction);
  } else if (MessagingManager* messages = _messagingManager.get()) {
    messages->BallHitByPlayer(_host, *direction);
  }
}

void GameController::FindFieldLocation(const engine::Touch& touch) {
  if (auto position = FieldHit(app(), _session.get(), _camera.get(), touch)) InstantiateObjects(*position);
}

// Places the field at `position`, creating the objects on the first call and moving them on later
// ones. The two phones use opposite offsets so that both see the same layout: for a field at z = 1
// the host's paddle stands at z = -1 and the other player's at z = 3 on both phones.
void GameController::InstantiateObjects(Vector3 position) {
  const Vector3 c{0, 0, _isHost ? -kPaddleOffset : kPaddleOffset};
  MessagingManager* messages = _messagingManager.get();
  if (GameObject* field = _playingField.get()) {
    app().log().Info("Relocating the playing field!");
    field->transform().position(position);
    if (GameObject* p = _player.get()) p->transform().position(position + c);
    if (GameObject* o = _opponent.get()) o->transform().position(position - c);
    if (GameObject* b = _ball.get()) b->transform().position(position);
    // Only the host announces the position. The other phone comes here because of that message, so
    // sending from there too would echo it.
    if (_isHost && messages != nullptr) messages->SpawnObjects(position);
    return;
  }
  GameObject* fieldTemplate = playingFieldTemplate.get();
  GameObject* paddle = paddleTemplate.get();
  GameObject* ballTemplateObject = ballTemplate.get();
  // All templates are checked before anything is created, so a missing one leaves no half-built
  // field.
  if (fieldTemplate == nullptr || paddle == nullptr || ballTemplateObject == nullptr) return;
  SetScoreText("Score: 0 - 0");
  app().log().Info("Instantiating the playing field!");
  const engine::Quaternion none = engine::Quaternion::identity();
  _playingField = engine::Ref<GameObject>(app().Instantiate(*fieldTemplate, position, none));
  _player = engine::Ref<GameObject>(app().Instantiate(*paddle, position + c, none));
  _opponent = engine::Ref<GameObject>(app().Instantiate(*paddle, position - c, none));
  TintPaddle(*_player.get(), _isHost);
  TintPaddle(*_opponent.get(), !_isHost);
  GameObject* ball = app().Instantiate(*ballTemplateObject, position, none);
  _ball = engine::Ref<GameObject>(ball);
  BallBehaviour* behaviour = ball->GetComponent<BallBehaviour>();
  _ballBehaviour = engine::Ref<BallBehaviour>(behaviour);
  if (behaviour != nullptr) {
    if (messages != nullptr) messages->SetBallReference(behaviour);
    // The ball needs this link to report goals to the controller.
    behaviour->Controller = engine::Ref<GameController>(this);
  }
  _objectsSpawned = true;
  if (_isHost && messages != nullptr) messages->SpawnObjects(position);
}

void GameController::StartGame() {
  // With no field placed yet, the game is set up around this phone's last camera position.
  if (!_objectsSpawned) InstantiateObjects(_location);
  if (GameObject* start = startGameButton.get()) start->SetActive(false);
  _isGameStarted = true;
  // Must come after InstantiateObjects, which creates the ball and sets the reference used here.
  if (BallBehaviour* b = _ballBehaviour.get()) b->GameStart(_isHost, _messagingManager);
}

void GameController::SetBallLocation(Vector3 position) {
  // The other phone gets no separate start message: the first ball position is what starts its
  // game and its hit tests.
  if (!_isGameStarted) _isGameStarted = true;
  if (GameObject* b = _ball.get()) b->transform().position(position);
}

void GameController::GoalScored(const std::string& color) {
  // The colour names the goal that was entered, so the point goes to the opposite team: "red"
  // takes the score from 0 - 0 to 0 - 1, as red's points are shown first.
  if (color == "red") {
    app().log().Info("Point scored for team blue");
    BlueScore += 1;
  } else {
    app().log().Info("Point scored for team red");
    RedScore += 1;
  }
  SetScoreText("Score: " + std::to_string(RedScore) + " - " + std::to_string(BlueScore));
  // Sends the goal, not the totals; the receiver adds the point to its own count.
  if (MessagingManager* messages = _messagingManager.get()) messages->GoalScored(color);
}

void GameController::SetScoreText(const std::string& text) {
  if (engine::Text* t = scoreText.get()) t->text = text;
}

void GameController::Unsubscribe() {
  _createdSub.Reset();
  _preloadSub.Reset();
  _sessionSubs.Clear();
  // Destroy is called before the reference is dropped, so sending and receiving end here whoever
  // else holds the manager.
  if (MessagingManager* messages = _messagingManager.get()) messages->Destroy();
  _messagingManager = nullptr;
}

void GameController::OnDestroy() {
  Unsubscribe();
  // References that were never filled, or whose object is gone, give null and are skipped.
  for (auto* ref : {&_playingField, &_player, &_opponent, &_ball})
    if (GameObject* o = ref->get()) app().Destroy(o);
}

}  // namespace Korvel::TORVExamples::Pong
