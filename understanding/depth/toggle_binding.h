// Binds a toggle's value changes to a handler for the lifetime of the scene: the scene-side wiring
// of toggle handlers, as ButtonBinding is for buttons.
#pragma once

#include <functional>

#include "engine/scene/scene.h"
#include "engine/ui/widgets.h"

namespace Korvel::TORVExamples {

class ToggleBinding : public engine::Behaviour<ToggleBinding> {
 public:
  engine::Ref<engine::Toggle> toggle;
  std::function<void(bool)> handler;

  void OnEnable() override;
  void OnDisable() override { _sub.Reset(); }

 private:
  engine::Transient<engine::Subscription> _sub;
};

}  // namespace Korvel::TORVExamples
