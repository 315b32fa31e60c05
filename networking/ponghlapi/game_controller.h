// The replicated Pong game's controller: the same game as the hand-made one, built on the
// platform's replication instead of messages. On connecting it makes the replication session
// (tag 19244), the group 4321, the authority replicator "pongHLAPIAuth" (the host claims the
// authority, everyone else observes), the networked fields "fieldReplicator", "scoreText" and
// "gameStarted" (authority to observers, reliable unordered) and the hit stream
// "hitMessageStream" (any to any, reliable ordered). Once another peer is stable each peer spawns
// its own paddle (1 m before the field centre along -z on the host, +z elsewhere); the host also
// spawns the field and the ball. Paddles, field and ball travel by their transform replicators.
//
// Queued replication data leaves when Update flushes it, once per frame. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "arplatform/ar_frame.h"
#include "arplatform/net/replication_field.h"
#include "arplatform/net/replication_spawner.h"
#include "arplatform/net/replication_stream.h"
#include "arplatform/preload/feature_preload_manager.h"
#include "arplatform/sharedar/shared_ar_networking.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/scene/component.h"
#include "engine/ui/widgets.h"

namespace Korvel::TORVExamples::PongHLAPI {

class BallBehaviour;

inline constexpr uint32_t kReplicationTag = 19244;
inline constexpr uint64_t kGroupId = 4321;

class GameController : public engine::Behaviour<GameController> {
 public:
  // Settings.
  engine::Ref<engine::Camera> _camera;
  engine::Ref<arplatform::FeaturePreloadManager> preloadManager;
  engine::Ref<engine::Button> joinButton;
  engine::Ref<engine::GameObject> startGame;
  engine::Ref<engine::Text> score;
  engine::Ref<engine::GameObject> playingFieldTemplate;
  engine::Ref<engine::GameObject> ballTemplate;
  engine::Ref<engine::GameObject> paddleTemplate;

  void Start() override;
  void Update() override;
  void OnDestroy() override;

  void StartGame();
  void InstantiateObjects(engine::Vector3 position);
  void FindFieldLocation(const engine::Touch& touch);
  void GoalScored(const std::string& color);
  void OnPreloadFinished(bool success);

  void PreloadProgressUpdated(const arplatform::PreloadProgressUpdatedArgs& args);
  void OnSessionCreated(const std::shared_ptr<arplatform::SharedARNetworking>& session);
  void OnDidConnect(const arplatform::net::Peer& self, const arplatform::net::Peer& host);
  void OnPeerStateReceived(const arplatform::net::Peer& peer, arplatform::PeerState state);
  void OnFrameUpdated(const arplatform::ARFrame& frame);
  void OnFieldPositionDidChange(const std::optional<engine::Vector3>& position);
  void OnScoreDidChange(const std::optional<std::string>& text);
  void OnGameStartedDidChange(const std::optional<uint8_t>& started);
  void OnHitReceived(const engine::Vector3& direction, const arplatform::net::Peer& sender);

  // For tests and the tour.
  engine::GameObject* player() const { return _player.get(); }
  engine::GameObject* playingField() const { return _playingField.get(); }
  engine::GameObject* ball() const { return _ball.get(); }
  BallBehaviour* ballBehaviour() const { return _ballBehaviour.get(); }
  bool isHost() const { return _isHost; }
  bool gameStart() const { return _gameStart; }
  bool synced() const { return _synced; }
  int32_t redScore() const { return _redScore; }
  int32_t blueScore() const { return _blueScore; }
  arplatform::net::ReplicationSession* replication() const { return _manager.get(); }
  arplatform::net::GreedyAuthorityReplicator* authority() const { return _auth.get(); }
  arplatform::net::NetworkedField<engine::Vector3>* fieldPosition() const { return _fieldPosition.get(); }
  arplatform::net::NetworkedField<std::string>* scoreField() const { return _scoreText.get(); }
  bool recentlyHit() const { return _recentlyHit; }

 private:
  void ReleaseReplication();
  // A peer other than the host: spawns the own paddle at the stable peer's latest pose once it
  // is known.
  void PlaceOwnPaddleAtPeer();

  engine::Transient<std::unique_ptr<arplatform::net::ReplicationSession>> _manager;
  engine::Transient<std::unique_ptr<arplatform::net::NetworkSpawner>> _spawner;
  engine::Transient<std::unique_ptr<arplatform::net::GreedyAuthorityReplicator>> _auth;
  engine::Transient<std::unique_ptr<arplatform::net::NetworkedField<engine::Vector3>>> _fieldPosition;
  engine::Transient<std::unique_ptr<arplatform::net::NetworkedField<std::string>>> _scoreText;
  engine::Transient<std::unique_ptr<arplatform::net::NetworkedField<uint8_t>>> _gameStarted;
  engine::Transient<std::unique_ptr<arplatform::net::MessageStreamReplicator<engine::Vector3>>> _hitStreamReplicator;
  engine::Transient<engine::Ref<engine::GameObject>> _player, _playingField, _ball;
  engine::Transient<engine::Ref<BallBehaviour>> _ballBehaviour;
  engine::Transient<int32_t> _redScore, _blueScore;
  engine::Transient<engine::Vector3> _location;
  engine::Transient<bool> _recentlyHit;
  engine::Transient<int32_t> _hitLockout;
  engine::Transient<std::shared_ptr<arplatform::SharedARNetworking>> _session;
  engine::Transient<arplatform::net::Peer> _self;
  engine::Transient<arplatform::net::Peer> _awaitingPoseOf;
  engine::Transient<bool> _isHost, _gameStart, _synced;
  engine::Transient<engine::Subscription> _createdSub;
  engine::Transient<engine::Subscription> _preloadSub;
  engine::SubscriptionSet _sessionSubs;
  engine::SubscriptionSet _replicationSubs;
};

}  // namespace Korvel::TORVExamples::PongHLAPI
