/*
 * Connects a button to a callback through a component that holds the subscription.
 */
#include "shell/button_binding.h"

#include "engine/scene/scene.h"

namespace shell {

void ButtonBinding::OnEnable() {
  // With no button or an empty handler nothing is subscribed; calling an empty std::function would
  // throw.
  if (button && handler) _sub = button->onClick.Subscribe([this] { handler(); });
}

void BindButton(engine::Scene& scene, engine::GameObject* buttonObject, std::function<void()> handler) {
  auto* binding = scene.CreateObject(buttonObject->name + "Binding")->AddComponent<ButtonBinding>();
  binding->button = engine::Ref<engine::Button>(buttonObject->GetComponent<engine::Button>());
  binding->handler = std::move(handler);
}

}  // namespace shell
