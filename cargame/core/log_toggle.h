// LogToggle: the button that shows the game's on-screen log on request. The scene starts with the
// log hidden (the Logger's enableDebug clear), so the lines written every frame while an item
// waits for placement never cover the view of the car and the flags; the log keeps collecting
// them while hidden, and the window's side panel shows every line anyway. Toggle() shows the log
// (the Logger is enabled again and writes its start-up line) or hides it, together with the
// panel around it, and names the next press on the button's label: "Show log" or "Hide log".
#pragma once

#include "cargame/core/logger.h"
#include "engine/ui/widgets.h"

class LogToggle : public engine::Behaviour<LogToggle> {
 public:
  static constexpr const char* kShowLabel = "Show log";
  static constexpr const char* kHideLabel = "Hide log";

  engine::Ref<Logger> logger;
  // The parts of the log's panel drawn around the text (its background, its scroll view).
  std::vector<engine::Ref<engine::UIElement>> panelParts;
  engine::Ref<engine::Text> label;

  void Start() override { Apply(); }
  void Toggle();

 private:
  void Apply();
};
