#include "cargame/core/log_toggle.h"

void LogToggle::Toggle() {
  Logger* log = logger.get();
  if (log == nullptr) return;
  log->enableDebug = !log->enableDebug;
  // Enabling runs the Logger's own start-up: it shows its text (or hides it and itself).
  log->enabled(false);
  log->enabled(true);
  Apply();
}

void LogToggle::Apply() {
  Logger* log = logger.get();
  bool shown = log != nullptr && log->enableDebug;
  for (const engine::Ref<engine::UIElement>& part : panelParts)
    if (engine::UIElement* element = part.get()) element->enabled(shown);
  if (engine::Text* text = label.get()) text->text = shown ? kHideLabel : kShowLabel;
}
