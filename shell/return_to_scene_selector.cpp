/*
 * Keeps one component per application alive across scene loads and polls input each frame to load
 * the scene it started in. Start decides which copy stays, and Update relies on the scene name
 * stored there.
 */
#include "shell/return_to_scene_selector.h"

#include "engine/ui/ui_system.h"

using namespace engine;

ReturnToSceneSelector* ReturnToSceneSelector::Instance(Application& app) {
  return app.Statics<Statics>()._instance.get();
}

void ReturnToSceneSelector::Start() {
  auto& statics = app().Statics<Statics>();
  if (!statics._instance) {
    statics._instance = Ref<ReturnToSceneSelector>(this);
    // Read before DontDestroyOnLoad, while the object still belongs to the scene that built it.
    _sceneName = gameObject().scene()->name();
    app().DontDestroyOnLoad(&gameObject());
  } else {
    app().Destroy(&gameObject());
  }
}

void ReturnToSceneSelector::Update() {
  Input& input = app().input();
  // B is a shortcut only while no text field has the keyboard: typing a "b" types it.
  const auto* ui = app().FindService<UISystem>();
  const bool shortcut = input.GetKeyDown(KeyCode::B) && (ui == nullptr || !ui->hasKeyboardFocus());
  if (input.touchCount() <= 4 && !shortcut) return;
  Scene* active = app().activeScene();
  // Without the name check, five fingers held down would reload the list scene on each frame.
  if (active != nullptr && active->name() != _sceneName) {
    app().log().Info("TORV Examples: Returning to Scene Selector");
    app().LoadScene(_sceneName);
  }
}
