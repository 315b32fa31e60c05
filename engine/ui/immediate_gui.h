// The immediate-mode UI of one Application: controls are declared every UI pass and report
// presses as they are declared (the OnGUI style). Input comes from the first touch (the mouse
// is touch 0): a button is pressed when a touch that began on it ends on it without having
// turned into a scroll drag or been joined by another finger. Scroll views scroll by dragging
// their content (past a small threshold, which cancels any press), by their scrollbar thumb, and
// by the mouse wheel. Rectangles are screen pixels, origin top-left, y down; inside a scroll view
// they are content coordinates. Every visible control is recorded so scripts can find it by its
// text. A hover pointer (the desktop window's mouse with no button held) gives the button under
// it the style's hover look while no finger is down; it never presses anything, and the mouse
// wheel scrolls the scroll view under it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/rect.h"
#include "engine/input/input.h"
#include "engine/ui/gui_style.h"
#include "engine/ui/ui_draw_list.h"

namespace engine {

struct GUIControlRecord {
  Rect screenRect;  // the visible (clipped) part
  std::string text;
  bool isButton;
};

class ImmediateGui {
 public:
  static constexpr float kDragThreshold = 12.0f;

  GUISkin& skin() { return _skin; }

  void BeginPass(const Input& input, UIDrawList& drawList);
  void EndPass();
  // Where a hover pointer is (top-left screen pixels), or none; kept until changed.
  void hover(std::optional<Vector2> topLeft) { _hover = topLeft; }
  // Drops this pass's wheel movement (another scroll view already took it).
  void DropWheel() { _wheel = {}; }
  bool inPass() const { return _inPass; }

  bool Button(Rect rect, const std::string& text, const GUIStyle& style);
  void Label(Rect rect, const std::string& text, const GUIStyle& style);
  void Box(Rect rect, const std::string& text, const GUIStyle& style);
  Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, const GUIStyle& horizontalScrollbar,
                          const GUIStyle& verticalScrollbar);
  void EndScrollView();

  // Controls of the last finished pass, in declaration order.
  const std::vector<GUIControlRecord>& controls() const { return _lastControls; }
  // The resolved font size of a style.
  float FontSize(const GUIStyle& style) const {
    return static_cast<float>(style.fontSize > 0 ? style.fontSize : _skin.defaultFontSize);
  }

 private:
  struct ScrollFrame {
    int id;
    Rect clip;
    Vector2 offset;  // content origin on screen
  };
  int NextId() { return ++_nextId; }
  Rect ToScreen(Rect r) const;
  Rect Clip() const;
  enum class Look { Normal, Hover, Active };
  void DrawStyled(Rect screen, const std::string& text, const GUIStyle& style, Look look);

  GUISkin _skin;
  bool _inPass = false;
  int _nextId = 0;
  UIDrawList* _draw = nullptr;
  std::vector<ScrollFrame> _scrolls;
  std::vector<GUIControlRecord> _controls;
  std::vector<GUIControlRecord> _lastControls;

  // Pointer of this pass.
  bool _hasPointer = false;
  Vector2 _pointer;
  TouchPhase _phase = TouchPhase::Stationary;
  Vector2 _wheel;
  bool _beganConsumed = false;
  std::optional<Vector2> _hover;

  // State kept across passes.
  int _hot = 0;             // control pressed by the current touch
  int _scrollCandidate = 0; // scroll view the current touch began in
  int _thumbDrag = 0;       // scroll view whose thumb is dragged
  bool _dragging = false;
  bool _multiTouch = false;  // more than one finger was down since the first touched
  Vector2 _dragOrigin;
  Vector2 _scrollAtDragStart;
  Vector2 _lastPointer{-1, -1};
};

}  // namespace engine
