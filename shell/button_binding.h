// Binds a button's click to a handler for the lifetime of the scene: the scene-side wiring of
// button handlers ("bound in the scene"). The handler runs on the main thread from the UI's
// event step.
#pragma once

#include <functional>
#include <string>

#include "engine/scene/scene.h"
#include "engine/ui/widgets.h"

namespace shell {

class ButtonBinding : public engine::Behaviour<ButtonBinding> {
 public:
  engine::Ref<engine::Button> button;
  std::function<void()> handler;

  void OnEnable() override;
  void OnDisable() override { _sub.Reset(); }

 private:
  engine::Transient<engine::Subscription> _sub;
};

// Adds a binding object for `buttonObject`'s Button to `scene`.
void BindButton(engine::Scene& scene, engine::GameObject* buttonObject, std::function<void()> handler);

}  // namespace shell
