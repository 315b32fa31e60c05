/*
 * Keeps one provider at a time together with its scene's address, and runs it only while that
 * scene is active.
 */
#include "shell/scene_guidance.h"

#include <exception>

namespace shell {

void SceneGuidance::Provide(engine::Scene& scene, NextStepProvider provider) {
  _scene = &scene;
  _provider = std::move(provider);
}

NextStep SceneGuidance::Read() {
  if (!_provider || _scene == nullptr || _app.activeScene() != _scene) return {};
  try {
    return _provider(_app);
  } catch (const std::exception& error) {
    return {std::string("This scene's guidance failed: ") + error.what(), StepTone::Problem, {}};
  }
}

void SceneGuidance::OnSceneUnloading(engine::Scene& scene) {
  if (&scene != _scene) return;
  // A later scene could reuse this address, so it must not stay.
  _scene = nullptr;
  _provider = nullptr;
}

}  // namespace shell
