// OnScreenControl: an on-screen driving button for touch screens. While any finger is down on
// its UI element it holds its control path (such as "<Keyboard>/upArrow") pressed through a
// virtual control, so the input actions bound to that path act as if the key were held.
#pragma once

#include <string>

#include "engine/input/input_actions.h"
#include "engine/ui/ui_element.h"

class OnScreenControl : public engine::Behaviour<OnScreenControl> {
 public:
  std::string controlPath;
  engine::Ref<engine::UIElement> area;

  bool pressed() const { return _control.value() >= 0.5f; }

  void OnEnable() override;
  void OnDisable() override { _control.Reset(); }
  void Update() override;

 private:
  engine::Transient<engine::VirtualControl> _control;
};
