/*
 * Assembles the Pong scene and connects its parts. The common UI is built first, since the
 * controller, the reader and the scoreboard take references or a position from it; the controller
 * then receives the field, ball and paddle templates. One reader turns the state of the controller
 * and the joiner into a fresh PongPlay, and the scoreboard and the next-step guidance each get a
 * copy of that reader, so both judge the game from the same facts.
 */
#include "networking/pong/pong_scene.h"

#include "networking/pong/ball_behaviour.h"
#include "networking/pong/game_controller.h"
#include "networking/pong/pong_next_step.h"
#include "networking/pong/pong_scoreboard.h"
#include "networking/pong/pong_table.h"
#include "shell/button_binding.h"
#include "shell/shell_scenes.h"

using engine::GameObject;
using engine::Ref;

namespace Korvel::TORVExamples::Pong {

namespace {

PongPlay ReadPong(const GameController& c, const SharedSessionJoiner* joiner) {
  PongPlay play;
  play.court = kPongCourt;
  play.reach = 0.5f;
  if (joiner != nullptr) play.session = joiner->session();
  // Before Join the session is null, and the chain stops there instead of reaching through it.
  play.connected = play.session && play.session->networking() && play.session->networking()->IsConnected();
  play.isHost = c.isHost();
  play.synced = c.isSynced();
  play.started = c.isGameStarted();
  const GameObject* start = c.startGameButton.get();
  play.startOffered = start != nullptr && start->activeSelf();
  play.red = c.RedScore;
  play.blue = c.BlueScore;
  play.recentlyHit = c.recentlyHit();
  play.field = c.playingField();
  play.ball = c.ball();
  play.player = c.player();
  play.opponent = c.opponent();
  return play;
}

}  // namespace

void BuildPongScene(engine::Scene& scene) {
  const PongTableSize size = kPongCourt;
  PongSceneUI ui = BuildPongSceneUI(scene, "Pong");

  GameObject* ball = MakeBallTemplate(scene);
  ball->AddComponent<BallBehaviour>();

  auto* controller = scene.CreateObject("GameController")->AddComponent<GameController>();
  controller->_camera = ui.camera;
  controller->preloadManager = ui.preloadManager;
  controller->joinButton = ui.joinButton;
  controller->startGameButton = ui.startButton;
  controller->scoreText = ui.scoreText;
  controller->playingFieldTemplate = Ref<GameObject>(MakeFieldTemplate(scene, size));
  controller->ballTemplate = Ref<GameObject>(ball);
  controller->paddleTemplate = Ref<GameObject>(MakePaddleTemplate(scene, size));
  shell::BindButton(scene, ui.startButton.get(), [controller] { controller->StartGame(); });

  // The reader holds Refs, not plain pointers, and looks them up at each call; without a
  // controller it yields an empty PongPlay, which reads as not connected.
  PongPlayReader read = [game = Ref<GameController>(controller), joiner = ui.joiner] {
    const GameController* c = game.get();
    return c != nullptr ? ReadPong(*c, joiner.get()) : PongPlay{};
  };
  BuildScoreboard(scene, read, ui.scoreboardTop);
  ProvidePongNextStep(scene, read);
}

}  // namespace Korvel::TORVExamples::Pong
