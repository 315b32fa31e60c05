// What the user should do now in the active scene, for the desktop window's side panel: each
// scene's builder (or one of its components) provides a function that reads the scene's live state
// and answers with one next-step line, and optionally a few notes (places to stand, what a status
// means). The phones' screens never show it; only the window asks, once a frame for the focused
// phone. A provider belongs to the scene it was given with: once another scene is active, Read()
// answers nothing until that scene provides its own.
//
//   scene.app().Service<shell::SceneGuidance>().Provide(scene, [](engine::Application& app) {
//     return shell::NextStep{"Tap the floor to place the court", shell::StepTone::Act};
//   });
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/scene/application.h"
#include "engine/scene/application_service.h"

namespace shell {

// How the panel shows the line: waiting for the system, the user's turn, goal reached, or a
// problem the user must act on.
enum class StepTone { Wait, Act, Done, Problem };

struct NextStep {
  std::string text;
  StepTone tone = StepTone::Act;
  // Further lines under the next step (for example each mapped place and where to stand).
  std::vector<std::string> notes;
};

using NextStepProvider = std::function<NextStep(engine::Application& app)>;

class SceneGuidance : public engine::ApplicationService {
 public:
  explicit SceneGuidance(engine::Application& app) : _app(app) {}

  // Replaces the provider of `scene` (the scene being built or the active one).
  void Provide(engine::Scene& scene, NextStepProvider provider);
  // The active scene's next step; an empty text when it provided none. A provider that throws
  // answers with its error as a problem, so the panel shows it instead of losing the frame.
  NextStep Read();

  void OnSceneUnloading(engine::Scene& scene) override;

 private:
  engine::Application& _app;
  const engine::Scene* _scene = nullptr;
  NextStepProvider _provider;
};

}  // namespace shell
