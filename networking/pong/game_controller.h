// The Pong game's controller: follows the shared-AR networking session the scene's join button
// creates, lets the host place the playing field by tapping a detected plane once the other
// player is synchronized, starts the game, moves each player's paddle with that phone's sideways
// (world x) position and the opponent's with its reported pose, and turns paddle contact within
// 0.5 m into hits (with a 15-frame lockout). The host simulates the ball (BallBehaviour) and
// counts goals; the other phone follows through the messages of MessagingManager.
//
// The join button is enabled once preloading reports that every feature arrived, or at once when
// they all are in the cache already.
//
// States: preloading (join disabled) → ready to join → session created → connected → synced (the
// host sees the start button and may tap to place or move the field) → objects created → started.
// Everything runs on the main thread. Objects it creates are destroyed with it.
#pragma once

#include <memory>
#include <string>

#include "arplatform/ar_frame.h"
#include "arplatform/net/peer.h"
#include "arplatform/preload/feature_preload_manager.h"
#include "arplatform/sharedar/shared_ar_networking.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/scene/component.h"
#include "engine/ui/widgets.h"
#include "networking/pong/messaging_manager.h"

namespace Korvel::TORVExamples::Pong {

class BallBehaviour;

class GameController : public engine::Behaviour<GameController> {
 public:
  // Settings.
  engine::Ref<engine::Camera> _camera;
  engine::Ref<arplatform::FeaturePreloadManager> preloadManager;
  engine::Ref<engine::Button> joinButton;
  engine::Ref<engine::GameObject> startGameButton;
  engine::Ref<engine::Text> scoreText;
  engine::Ref<engine::GameObject> playingFieldTemplate;
  engine::Ref<engine::GameObject> ballTemplate;
  engine::Ref<engine::GameObject> paddleTemplate;

  int32_t RedScore = 0;
  int32_t BlueScore = 0;

  void Start() override;
  void Update() override;
  void OnDestroy() override;

  void StartGame();
  void InstantiateObjects(engine::Vector3 position);
  void SetBallLocation(engine::Vector3 position);
  void GoalScored(const std::string& color);
  void FindFieldLocation(const engine::Touch& touch);
  void SetScoreText(const std::string& text);

  void PreloadProgressUpdated(const arplatform::PreloadProgressUpdatedArgs& args);
  void OnSessionCreated(const std::shared_ptr<arplatform::SharedARNetworking>& session);
  void OnDidConnect(const arplatform::net::Peer& self, const arplatform::net::Peer& host);
  void OnPeerStateReceived(const arplatform::net::Peer& peer, arplatform::PeerState state);
  void OnPeerPoseReceived(const arplatform::net::Peer& peer, const engine::Matrix4x4& pose);
  void OnFrameUpdated(const arplatform::ARFrame& frame);

  // For tests and the tour: what the game holds.
  engine::GameObject* playingField() const { return _playingField.get(); }
  engine::GameObject* player() const { return _player.get(); }
  engine::GameObject* opponent() const { return _opponent.get(); }
  engine::GameObject* ball() const { return _ball.get(); }
  BallBehaviour* ballBehaviour() const { return _ballBehaviour.get(); }
  bool isHost() const { return _isHost; }
  bool isGameStarted() const { return _isGameStarted; }
  bool isSynced() const { return _isSynced; }
  bool recentlyHit() const { return _recentlyHit; }

 private:
  void UpdateOwnState(arplatform::PeerState state);
  void UpdatePeerState(arplatform::PeerState state);
  void Unsubscribe();

  engine::Transient<engine::Ref<engine::GameObject>> _playingField, _player, _opponent, _ball;
  engine::Transient<engine::Ref<BallBehaviour>> _ballBehaviour;
  engine::Transient<engine::Vector3> _location;
  engine::Transient<bool> _recentlyHit;
  engine::Transient<int32_t> _hitLockout;
  engine::Transient<bool> _objectsSpawned, _isHost, _isGameStarted, _isSynced;
  engine::Transient<std::shared_ptr<arplatform::SharedARNetworking>> _session;
  engine::Transient<std::shared_ptr<MessagingManager>> _messagingManager;
  engine::Transient<arplatform::net::Peer> _host, _self;
  engine::Transient<engine::Subscription> _createdSub;
  engine::Transient<engine::Subscription> _preloadSub;
  engine::SubscriptionSet _sessionSubs;
};

}  // namespace Korvel::TORVExamples::Pong
