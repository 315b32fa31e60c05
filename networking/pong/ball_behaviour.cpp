/*
 * Runs the ball on the host and leaves it passive elsewhere: every method that moves it returns
 * early unless GameStart has marked this copy as both started and host. Each frame the host moves
 * the ball and then broadcasts the stored position, so the other phone gets the place after the
 * bounce.
 */
#include "networking/pong/ball_behaviour.h"

#include "engine/physics/collider.h"
#include "engine/scene/application.h"
#include "engine/scene/game_object.h"
#include "networking/pong/game_controller.h"
#include "networking/pong/messaging_manager.h"
#include "networking/pong/pong_table.h"

using engine::Vector3;

namespace Korvel::TORVExamples::Pong {

void BallBehaviour::Start() { _initialPosition = transform().position(); }

void BallBehaviour::GameStart(bool isHost, const std::shared_ptr<MessagingManager>& messagingManager) {
  _isHost = isHost;
  _isGameStarted = true;
  // Taken again because the field, and the ball with it, may have been moved since Start; bounds
  // and resets are measured from this point.
  _initialPosition = transform().position();
  if (isHost) {
    _messagingManager = messagingManager;
    _velocity = Vector3{_initialVelocity, 0, _initialVelocity};
  }
}

void BallBehaviour::Hit(Vector3 direction) {
  if (!_isGameStarted || !_isHost) return;
  // The speed rises after use: from 1.0, the first hit flies at 1.0 and the second at 1.1, leaving
  // 1.21.
  _velocity = direction * _initialVelocity;
  _initialVelocity *= 1.1f;
}

void BallBehaviour::Update() {
  if (!_isGameStarted || !_isHost) return;
  _pos = transform().position();
  MoveInCourt(_pos, _velocity, _initialPosition, _lrBound, _fbBound, _initialVelocity, app().time().deltaTime());
  transform().position(_pos);
  if (auto messages = _messagingManager.lock()) messages->BroadcastBallPosition(_pos);
}

void BallBehaviour::OnTriggerEnter(engine::Collider& other) {
  if (!_isGameStarted || !_isHost) return;
  _initialVelocity = 1.0f;
  _velocity = Vector3{0, 0, 1};
  // The ball goes back to the centre before the goal is reported, so the next broadcast already
  // carries the reset position.
  transform().position(_initialPosition);
  GameController* controller = Controller.get();
  if (auto colour = GoalColour(other.gameObject()); colour && controller != nullptr) controller->GoalScored(*colour);
}

}  // namespace Korvel::TORVExamples::Pong
