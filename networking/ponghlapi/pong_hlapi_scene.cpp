/*
 * Builds the scene in order: the UI, three templates that each receive their networked component,
 * then a controller given references to both. The templates must be complete before the controller
 * registers them on connecting.
 */
#include "networking/ponghlapi/pong_hlapi_scene.h"

#include "networking/pong/pong_table.h"
#include "networking/ponghlapi/ball_behaviour.h"
#include "networking/ponghlapi/game_controller.h"
#include "networking/ponghlapi/networked_behaviours.h"
#include "shell/button_binding.h"

using engine::GameObject;

namespace Korvel::TORVExamples::PongHLAPI {

void BuildPongHLAPIScene(engine::Scene& scene) {
  // The values equal the ball's _lrBound and _fbBound (1.25) and the controller's kPaddleOffset
  // (1.0), which are set separately: a change here does not reach them.
  const Pong::PongTableSize size{1.25f, 1.25f, 1.0f};
  Pong::PongSceneUI ui = Pong::BuildPongSceneUI(scene, "Pong (replicated)");

  GameObject* field = Pong::MakeFieldTemplate(scene, size);
  field->AddComponent<PlayingFieldBehaviour>();
  GameObject* paddle = Pong::MakePaddleTemplate(scene, size);
  // The controller recognises remote paddles by this component when it tints them.
  paddle->AddComponent<PlayerAvatarBehaviour>();
  GameObject* ball = Pong::MakeBallTemplate(scene);
  ball->AddComponent<BallBehaviour>();

  auto* controller = scene.CreateObject("GameController")->AddComponent<GameController>();
  controller->_camera = ui.camera;
  controller->preloadManager = ui.preloadManager;
  controller->joinButton = ui.joinButton;
  controller->startGame = ui.startButton;
  controller->score = ui.scoreText;
  controller->playingFieldTemplate = engine::Ref<GameObject>(field);
  controller->ballTemplate = engine::Ref<GameObject>(ball);
  controller->paddleTemplate = engine::Ref<GameObject>(paddle);
  // Captures a plain pointer, valid only while the controller exists.
  shell::BindButton(scene, ui.startButton.get(), [controller] { controller->StartGame(); });
}

}  // namespace Korvel::TORVExamples::PongHLAPI
