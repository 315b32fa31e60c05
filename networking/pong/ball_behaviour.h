// The Pong ball. Only the host moves it: each frame it advances in x and z by its velocity,
// reports the new position to the other player, and bounces inside a rectangle of ±_lrBound
// (world x) by ±_fbBound (world z) around its start point, a bounce setting that component to
// the full current speed. Entering a trigger volume resets it to its start point moving along
// +z at 1 m/s; the goal volumes ("RedGoal", "BlueGoal") also score. Other peers' balls are
// moved by the position messages alone.
#pragma once

#include <memory>

#include "engine/core/vector3.h"
#include "engine/scene/component.h"

namespace Korvel::TORVExamples::Pong {

class GameController;
class MessagingManager;

class BallBehaviour : public engine::Behaviour<BallBehaviour> {
 public:
  engine::Ref<GameController> Controller;

  float _lrBound = 2.5f;
  float _fbBound = 2.5f;
  // The current speed in metres per second; each hit multiplies it by 1.1.
  float _initialVelocity = 1.0f;
  engine::Vector3 _velocity;
  engine::Vector3 _pos;
  engine::Vector3 _initialPosition;
  bool _isGameStarted = false;
  bool _isHost = false;

  void Start() override;
  void Update() override;
  void OnTriggerEnter(engine::Collider& other) override;

  void GameStart(bool isHost, const std::shared_ptr<MessagingManager>& messagingManager);
  void Hit(engine::Vector3 direction);

 private:
  engine::Transient<std::weak_ptr<MessagingManager>> _messagingManager;
};

}  // namespace Korvel::TORVExamples::Pong
