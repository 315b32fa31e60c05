// The replicated Pong game's ball, a networked component: it moves only on the host (as in the
// hand-made game, with a smaller court and a slower start) and reaches the other peers through
// its transform replicator; no message of its own is sent. Entering a trigger volume resets it
// to its start point moving along +z at 0.6 m/s; the goals also score.
#pragma once

#include "engine/core/vector3.h"
#include "networking/ponghlapi/networked_behaviours.h"

namespace Korvel::TORVExamples::PongHLAPI {

class GameController;

class BallBehaviour : public engine::Behaviour<BallBehaviour>, public PositionReplicated {
 public:
  engine::Ref<GameController> Controller;

  float _lrBound = 1.25f;
  float _fbBound = 1.25f;
  float _initialVelocity = 0.6f;
  engine::Vector3 _velocity;
  engine::Vector3 _pos;
  engine::Vector3 _initialPosition;
  bool _gameStart = false;
  bool _isHost = false;

  void Start() override;
  void Update() override;
  void OnTriggerEnter(engine::Collider& other) override;

  void GameStart(bool isHost);
  void Hit(engine::Vector3 direction);
};

}  // namespace Korvel::TORVExamples::PongHLAPI
