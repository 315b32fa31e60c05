// Base of the retained UI widgets: a component with a rectangle on screen.
//
// `rect` is relative to the top-left corner of the nearest ancestor UIElement, or of the screen
// when there is none (pixels, y down). `fillParent` stretches the element over its parent. The
// UI system lays out, hit-tests and draws active elements in hierarchy order: later ones are on
// top. Widgets derive through Behaviour<Widget, UIElement> so they can be copied. An element that
// clips its children (a ScrollView) hides the parts of its descendants outside its clip, for
// drawing and for hits alike.
#pragma once

#include <string>

#include "engine/core/rect.h"
#include "engine/scene/component.h"
#include "engine/ui/ui_draw_list.h"

namespace engine {

// How a clickable widget looks this frame: Highlighted under a hover pointer (the window's mouse
// with no button held), Pressed while a touch that began on it is down on it.
enum class SelectionState { Normal, Highlighted, Pressed, Disabled };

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
  // True for widgets that a drag changes (a slider), so a scroll view around them keeps still.
  virtual bool HandlesDrag() const { return false; }
  virtual void Draw(UIDrawList&) const {}
  // Event system callbacks, screen positions top-left.
  virtual void OnPointerDown(Vector2) {}
  virtual void OnDrag(Vector2) {}
  virtual void OnClick(Vector2) {}
  // The visible text (a text widget's text, a button's label) for lookups by scripts.
  virtual std::string DisplayText() const { return {}; }
  // Height a layout group gives this element when it controls its children's heights.
  virtual float PreferredHeight() const { return rect.height; }
  // Where the children's rectangles start, relative to this element's top-left corner (a scroll
  // view's content moves up as it scrolls).
  virtual Vector2 ChildOffset() const { return {}; }
  // True when the children are drawn and hit only inside ChildClip().
  virtual bool ClipsChildren() const { return false; }
  virtual Rect ChildClip() const { return screenRect(); }

 protected:
  // This element's look as the UI system's event step left it (Normal without a UI system).
  SelectionState selectionState(bool interactable) const;
};

}  // namespace engine
