/*
 * Moves the ball by writing its transform once GameStart has run with isHost true; until then
 * Update, Hit and OnTriggerEnter return at once. GameStart fixes the court centre and the first
 * velocity, Hit redirects the ball, and entering a trigger sends it back to that centre.
 */
#include "networking/ponghlapi/ball_behaviour.h"

#include "engine/physics/collider.h"
#include "engine/scene/application.h"
#include "engine/scene/game_object.h"
#include "networking/pong/pong_table.h"
#include "networking/ponghlapi/game_controller.h"

using engine::Vector3;

namespace Korvel::TORVExamples::PongHLAPI {

namespace {
constexpr float kRestartSpeed = 0.6f;
}

void BallBehaviour::Start() { _initialPosition = transform().position(); }

void BallBehaviour::GameStart(bool isHost) {
  _isHost = isHost;
  _gameStart = true;
  // Read again because the controller may have relocated the ball since Start; both the court
  // movement and the reset after a trigger use this point.
  _initialPosition = transform().position();
  if (isHost) _velocity = Vector3{_initialVelocity, 0, _initialVelocity};
}

void BallBehaviour::Hit(Vector3 direction) {
  if (!_gameStart || !_isHost) return;
  _velocity = direction * _initialVelocity;
  // Raised after use: from 0.6, the first hit uses 0.6 and the second 0.66.
  _initialVelocity *= 1.1f;
}

void BallBehaviour::Update() {
  if (!_gameStart || !_isHost) return;
  _pos = transform().position();
  Pong::MoveInCourt(_pos, _velocity, _initialPosition, _lrBound, _fbBound, _initialVelocity, app().time().deltaTime());
  transform().position(_pos);
}

void BallBehaviour::OnTriggerEnter(engine::Collider& other) {
  if (!_gameStart || !_isHost) return;
  // Drops the speed gained from earlier hits.
  _initialVelocity = kRestartSpeed;
  _velocity = Vector3{0, 0, kRestartSpeed};
  transform().position(_initialPosition);
  GameController* controller = Controller.get();
  if (auto colour = Pong::GoalColour(other.gameObject()); colour && controller != nullptr) controller->GoalScored(*colour);
}

}  // namespace Korvel::TORVExamples::PongHLAPI
