// ScrollView: a retained panel that shows its child elements through its own rectangle and
// scrolls them vertically. The children form its content: each is placed at x = 0 of the content,
// as wide as the view less the scrollbar, at its own rect.y and as tall as its preferred height
// (a text its wrapped lines, a layout group its stacked children); the content ends at the lowest
// child. Children are drawn and hit only inside the view.
//
// Scrolling is the user's: a drag that begins on the view (past ImmediateGui::kDragThreshold,
// which turns a press on a child button into a scroll), or the mouse wheel over it; the UI system
// routes both. With `followEnd` the view keeps the end of its content in sight as content grows
// (an on-screen log shows its newest line) until the user scrolls away from the end; scrolling
// back to the end follows again. Scrolled away, the view keeps the line at its top in place when
// lines above it go (a log dropping its oldest line).
//
//   auto* view = panel->AddComponent<ScrollView>();   // rect: where the log shows
//   column->transform().SetParent(&panel->transform());  // a VerticalLayoutGroup of log lines
#pragma once

#include "engine/ui/ui_element.h"

namespace engine {

class ScrollView : public Behaviour<ScrollView, UIElement> {
 public:
  bool followEnd = true;
  float scrollbarWidth = 10.0f;
  Color background = Color::clear();
  Color scrollbarThumb = Color(0.65f, 0.68f, 0.75f, 0.7f);

  // Pixels the content is scrolled up by, in [0, maxScroll()].
  float scrollPosition() const { return _scroll; }
  float contentHeight() const { return _contentHeight; }
  float maxScroll() const;
  // True while the view keeps the content's end in sight.
  bool following() const { return followEnd && !_scrolledAway; }
  // A scroll by the user (drag, wheel): clamped; away from the end it stops following, at the
  // end it follows again.
  void ScrollTo(float position);

  // Places the children and measures the content, then keeps the end in sight when following;
  // called by the UI system's layout step.
  void UpdateContent();

  Vector2 ChildOffset() const override { return {0.0f, -_scroll}; }
  bool ClipsChildren() const override { return true; }
  Rect ChildClip() const override { return screenRect(); }
  void Draw(UIDrawList& list) const override;

 private:
  Transient<float> _scroll;
  Transient<float> _contentHeight;
  Transient<bool> _scrolledAway;  // copies start following
  // Scrolled away: the first element of the content's column reaching into the view, and its top
  // in content pixels when last seen.
  Transient<Ref<UIElement>> _anchor;
  Transient<float> _anchorTop;

  float ContentTop(const UIElement& e) const;
  void Anchor();
};

}  // namespace engine
