// Binds a text field's end of editing to a handler for the lifetime of the scene, as
// ButtonBinding does for buttons.
#pragma once

#include <functional>
#include <string>

#include "engine/ui/widgets.h"

namespace Korvel::TORVExamples {

class InputFieldBinding : public engine::Behaviour<InputFieldBinding> {
 public:
  engine::Ref<engine::InputField> field;
  std::function<void(const std::string&)> handler;

  void OnEnable() override {
    if (field && handler) _sub = field->onEndEdit.Subscribe([this](const std::string& text) { handler(text); });
  }
  void OnDisable() override { _sub.Reset(); }

 private:
  engine::Transient<engine::Subscription> _sub;
};

}  // namespace Korvel::TORVExamples
