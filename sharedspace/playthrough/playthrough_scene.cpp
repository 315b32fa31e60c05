/*
 * Lays out the mock playthrough's screen from the current pixel size, then creates the controller,
 * gives it its players and hands it to the side panel's guidance.
 */
#include "sharedspace/playthrough/playthrough_scene.h"

#include "engine/scene/application.h"
#include "engine/scene/game_object.h"
#include "sharedspace/common/ar_camera_object.h"
#include "shell/scrolling_log.h"
#include "shell/shell_scenes.h"
#include "sharedspace/playthrough/example_play_controller.h"
#include "sharedspace/playthrough/playthrough_next_step.h"

using namespace engine;

namespace Korvel::TORVExamples::Vantle {

void BuildMockPlaythroughScene(Scene& scene) {
  Application& app = scene.app();
  const float w = static_cast<float>(app.input().screen().width);
  const float h = static_cast<float>(app.input().screen().height);
  MakeARCameraObject(scene);

  shell::MakeText(scene, "Title", "Mock playthrough", {40, 40, w - 80, 70}, 52);
  shell::MakeText(scene, "Hint", "Mock players join the \"Quickstart\" session two seconds apart, then turn stable.",
                  {40, 115, w - 80, 90}, 32);
  // The log starts at 55% of the height and stops 30 pixels above the bottom: on a 1920-pixel-high
  // screen it runs from 1056 to 1890.
  auto* log = shell::MakeScrollingLog(scene, {40, h * 0.55f, w - 80, h * 0.45f - 30}, 26);
  log->LogEntryFontSize = 22;
  log->MaxLogCount = shell::kLogHistoryLines;

  auto* controller = scene.CreateObject("ExamplePlayController")->AddComponent<ExamplePlayController>();
  // Fields left out of a profile keep their defaults, so only the third player states its flags.
  controller->_playConfiguration.profiles = {
      {.name = "Player 1"},
      {.name = "Player 2"},
      {.name = "Spectator", .usesAR = false, .usesNetworking = false, .usesSharedARNetworking = true},
  };
  ProvidePlaythroughNextStep(scene, *controller);
}

}  // namespace Korvel::TORVExamples::Vantle
