// Base of the retained UI widgets: a component with a rectangle on screen.
//
// `rect` is relative to the top-left corner of the nearest ancestor UIElement, or of the screen
// when there is none (pixels, y down). `fillParent` stretches the element over its parent. The
// UI system lays out, hit-tests and draws active elements in hierarchy order: later ones are on
// top. Widgets derive through Behaviour<Widget, UIElement> so they can be copied.
#pragma once

#include <string>

#include "engine/core/rect.h"
#include "engine/scene/component.h"
#include "engine/ui/ui_draw_list.h"

namespace engine {

class UIElement : public Component {
 public:
  Rect rect{0, 0, 100, 30};
  bool fillParent = false;
  // Whether touches can hit this element (a hit on a child reaches its nearest clickable parent).
  bool raycastTarget = true;

  // The element's rectangle on screen.
  Rect screenRect() const;
  UIElement* parentElement() const;

  // Clickable widgets (buttons, toggles, inputs, sliders) answer true while interactable.
  virtual bool IsSelectable() const { return false; }
  virtual void Draw(UIDrawList&) const {}
  // Event system callbacks, screen positions top-left.
  virtual void OnPointerDown(Vector2) {}
  virtual void OnDrag(Vector2) {}
  virtual void OnClick(Vector2) {}
  // The visible text (a text widget's text, a button's label) for lookups by scripts.
  virtual std::string DisplayText() const { return {}; }
  // Height a layout group gives this element when it controls its children's heights.
  virtual float PreferredHeight() const { return rect.height; }
};

}  // namespace engine
