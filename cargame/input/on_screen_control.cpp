/*
 * Feeds a virtual control from the touches over a UI element; OnEnable builds it from controlPath,
 * which must be set by then, and Update writes its value.
 */
#include "cargame/input/on_screen_control.h"

#include "engine/scene/application.h"

void OnScreenControl::OnEnable() {
  try {
    _control = engine::VirtualControl(app(), controlPath);
  } catch (const std::invalid_argument& e) {
    app().log().Error(std::string("OnScreenControl \"") + gameObject().name + "\": " + e.what());
  }
}

void OnScreenControl::Update() {
  engine::UIElement* element = area.get();
  if (!_control.valid() || element == nullptr) return;
  engine::Rect rect = element->screenRect();
  float height = static_cast<float>(app().input().screen().height);
  bool down = false;
  for (const engine::Touch& touch : app().input().touches()) {
    if (touch.phase == engine::TouchPhase::Ended || touch.phase == engine::TouchPhase::Canceled) continue;
    // Touch y runs up from the bottom edge while the rectangle's y runs down: on a 2000-high
    // screen a touch at y 300 is tested at 1700.
    down = down || (element->isActiveAndEnabled() && rect.Contains({touch.position.x, height - touch.position.y}));
  }
  // Written on frames without a touch too, so sliding off or lifting the finger releases the
  // control.
  _control.value(down ? 1.0f : 0.0f);
}
