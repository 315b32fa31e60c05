/*
 * Assembles the Pong scene in one pass: the shared screen comes first because the controller needs
 * its references, then the templates sized for this court, and last the start button's binding to
 * the finished controller.
 */
#include "networking/pong/pong_scene.h"

#include "networking/pong/ball_behaviour.h"
#include "networking/pong/game_controller.h"
#include "networking/pong/pong_table.h"
#include "shell/button_binding.h"
#include "shell/shell_scenes.h"

using engine::GameObject;

namespace Korvel::TORVExamples::Pong {

void BuildPongScene(engine::Scene& scene) {
  // In metres: the ball bounces within a 5 by 5 square, and paddles at 2.0 stand 0.45 in front of
  // the goal centres at 2.45.
  const PongTableSize size{2.5f, 2.5f, 2.0f};
  PongSceneUI ui = BuildPongSceneUI(scene, "Pong");

  GameObject* ball = MakeBallTemplate(scene);
  ball->AddComponent<BallBehaviour>();

  auto* controller = scene.CreateObject("GameController")->AddComponent<GameController>();
  controller->_camera = ui.camera;
  controller->preloadManager = ui.preloadManager;
  controller->joinButton = ui.joinButton;
  controller->startGameButton = ui.startButton;
  controller->scoreText = ui.scoreText;
  controller->playingFieldTemplate = engine::Ref<GameObject>(MakeFieldTemplate(scene, size));
  controller->ballTemplate = engine::Ref<GameObject>(ball);
  controller->paddleTemplate = engine::Ref<GameObject>(MakePaddleTemplate(scene, size));
  // The lambda keeps a plain pointer, so the controller must live as long as the button can be
  // pressed.
  shell::BindButton(scene, ui.startButton.get(), [controller] { controller->StartGame(); });
}

}  // namespace Korvel::TORVExamples::Pong
