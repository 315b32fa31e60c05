/*
 * Builds the replicated Pong scene and turns its controller's state into the PongPlay snapshot
 * that the scoreboard and the next-step provider read. The shared screen and the three templates
 * come first, because the controller is then handed references to them. Both consumers get the
 * same reader, which gathers the snapshot afresh on each call and keeps nothing between calls.
 */
#include "networking/ponghlapi/pong_hlapi_scene.h"

#include <cstdio>

#include "engine/scene/application.h"
#include "networking/pong/pong_next_step.h"
#include "networking/pong/pong_scoreboard.h"
#include "networking/pong/pong_table.h"
#include "networking/ponghlapi/ball_behaviour.h"
#include "networking/ponghlapi/game_controller.h"
#include "networking/ponghlapi/networked_behaviours.h"
#include "shell/button_binding.h"

using engine::GameObject;
using engine::Ref;

namespace Korvel::TORVExamples::PongHLAPI {

namespace {

// The replicated game as a Pong play. Peers other than the host hold neither the field nor the
// counters: they find the spawned objects in the scene and read the score from the replicated
// score text ("Score: {red} - {blue}").
Pong::PongPlay ReadHLAPI(const GameController& c, const Pong::SharedSessionJoiner* joiner) {
  Pong::PongPlay play;
  play.court = Pong::kPongHLAPICourt;
  play.reach = 0.25f;
  if (joiner != nullptr) play.session = joiner->session();
  // The session is null until Join creates it, so each pointer is tested before the connection
  // state is asked for.
  play.connected = play.session && play.session->networking() && play.session->networking()->IsConnected();
  play.isHost = c.isHost();
  play.synced = c.synced();
  play.started = c.gameStart();
  const GameObject* start = c.startGame.get();
  // The button's own active flag stands for the offer to start, since the game shows and hides it.
  play.startOffered = start != nullptr && start->activeSelf();
  if (c.isHost()) {
    play.red = c.redScore();
    play.blue = c.blueScore();
  } else if (const auto* field = c.scoreField(); field != nullptr && field->Value()) {
    int red = 0, blue = 0;
    // Both numbers must parse before either is stored: "Score: 3 - 2" gives red 3 and blue 2,
    // while "Score: 3" converts one number and leaves the play's scores untouched.
    if (std::sscanf(field->Value()->c_str(), "Score: %d - %d", &red, &blue) == 2) {
      play.red = red;
      play.blue = blue;
    }
  }
  play.recentlyHit = c.recentlyHit();
  play.player = c.player();
  engine::Application& app = c.app();
  play.field = c.playingField();
  if (play.field == nullptr)
    if (auto* f = app.ActiveComponent<PlayingFieldBehaviour>()) play.field = &f->gameObject();
  play.ball = c.ball();
  if (play.ball == nullptr)
    if (auto* b = app.ActiveComponent<BallBehaviour>()) play.ball = &b->gameObject();
  // Needs play.player set above, as the own paddle is told apart by object identity; among several
  // others the last one listed is kept.
  for (auto* paddle : app.ActiveComponents<PlayerAvatarBehaviour>())
    if (&paddle->gameObject() != play.player) play.opponent = &paddle->gameObject();
  return play;
}

}  // namespace

void BuildPongHLAPIScene(engine::Scene& scene) {
  // ReadHLAPI reports this same constant as play.court, so change both together.
  const Pong::PongTableSize size = Pong::kPongHLAPICourt;
  Pong::PongSceneUI ui = Pong::BuildPongSceneUI(scene, "Pong (replicated)");

  GameObject* field = Pong::MakeFieldTemplate(scene, size);
  // Besides replicating the position, this type is what ReadHLAPI searches for when the controller
  // holds no field.
  field->AddComponent<PlayingFieldBehaviour>();
  GameObject* paddle = Pong::MakePaddleTemplate(scene, size);
  paddle->AddComponent<PlayerAvatarBehaviour>();
  GameObject* ball = Pong::MakeBallTemplate(scene);
  ball->AddComponent<BallBehaviour>();

  auto* controller = scene.CreateObject("GameController")->AddComponent<GameController>();
  controller->_camera = ui.camera;
  controller->preloadManager = ui.preloadManager;
  controller->joinButton = ui.joinButton;
  controller->startGame = ui.startButton;
  controller->score = ui.scoreText;
  controller->playingFieldTemplate = Ref<GameObject>(field);
  controller->ballTemplate = Ref<GameObject>(ball);
  controller->paddleTemplate = Ref<GameObject>(paddle);
  shell::BindButton(scene, ui.startButton.get(), [controller] { controller->StartGame(); });

  // Holds Refs and resolves them on each call: without a controller the result is a default
  // PongPlay, and without a joiner only the session and connection stay unset.
  Pong::PongPlayReader read = [game = Ref<GameController>(controller), joiner = ui.joiner] {
    const GameController* c = game.get();
    return c != nullptr ? ReadHLAPI(*c, joiner.get()) : Pong::PongPlay{};
  };
  Pong::BuildScoreboard(scene, read, ui.scoreboardTop);
  Pong::ProvidePongNextStep(scene, read);
}

}  // namespace Korvel::TORVExamples::PongHLAPI
