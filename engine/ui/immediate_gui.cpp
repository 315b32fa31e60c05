/*
 * Handles each control's input and drawing in the same call, between BeginPass and EndPass.
 * BeginPass reads the first touch and the wheel, the controls test them against their visible
 * rectangles, and EndPass clears the press and drag state once the touch is over. Ids count calls
 * within a pass, so a press or drag that spans passes needs the same controls declared in the same
 * order. BeginScrollView and EndScrollView keep the offset stack and the draw list's clip stack in
 * step.
 */
#include "engine/ui/immediate_gui.h"

#include <algorithm>
#include <cmath>

namespace engine {

void ImmediateGui::BeginPass(const Input& input, UIDrawList& drawList) {
  _inPass = true;
  _nextId = 0;
  _draw = &drawList;
  _scrolls.clear();
  _controls.clear();
  _beganConsumed = false;
  _hasPointer = input.touchCount() > 0;
  // Several fingers make a gesture, not a tap: whatever the first finger pressed is let go.
  if (input.touchCount() > 1) _multiTouch = true;
  if (_hasPointer) {
    Touch t = input.GetTouch(0);
    // Touch y counts up from the bottom, the UI's down from the top: on a screen 800 high, y 100
    // becomes 700.
    _pointer = {t.position.x, static_cast<float>(input.screen().height) - t.position.y};
    _phase = t.phase;
    _lastPointer = _pointer;
  } else if (_hover) {
    _lastPointer = *_hover;
  }
  _wheel = input.scrollDelta();
}

void ImmediateGui::EndPass() {
  while (!_scrolls.empty()) EndScrollView();
  bool ended = !_hasPointer || _phase == TouchPhase::Ended || _phase == TouchPhase::Canceled;
  // Cleared here and not in BeginPass, so the controls still see the press during the pass that
  // reports Ended.
  if (ended) {
    _multiTouch = false;
    _hot = 0;
    _scrollCandidate = 0;
    _thumbDrag = 0;
    _dragging = false;
  }
  _lastControls = _controls;
  _inPass = false;
  _draw = nullptr;
}

Rect ImmediateGui::ToScreen(Rect r) const {
  if (_scrolls.empty()) return r;
  // The innermost offset is enough: a nested view's rectangle was itself passed through ToScreen,
  // so its offset is already in screen pixels.
  const auto& s = _scrolls.back();
  return {r.x + s.offset.x, r.y + s.offset.y, r.width, r.height};
}

Rect ImmediateGui::Clip() const { return _draw ? _draw->currentClip() : Rect{}; }

void ImmediateGui::DrawStyled(Rect screen, const std::string& text, const GUIStyle& style, Look look) {
  if (!_draw) return;
  _draw->Fill(screen, look == Look::Active  ? style.backgroundActive
                      : look == Look::Hover ? style.backgroundHover
                                            : style.background);
  _draw->Outline(screen, look == Look::Hover ? style.borderHover : style.border);
  Rect inner{screen.x + style.padding, screen.y + style.padding, std::max(0.0f, screen.width - 2 * style.padding),
             std::max(0.0f, screen.height - 2 * style.padding)};
  _draw->Text(inner, text, FontSize(style), style.textColor, style.alignment, style.wordWrap);
}

bool ImmediateGui::Button(Rect rect, const std::string& text, const GUIStyle& style) {
  int id = NextId();
  Rect screen = ToScreen(rect);
  Rect visible = IntersectRects(screen, Clip());
  bool shown = visible.width > 0 && visible.height > 0;
  if (shown) _controls.push_back({visible, text, true});
  bool inside = shown && _hasPointer && visible.Contains(_pointer);
  bool pressed = false;
  if (_multiTouch) _hot = 0;
  // The first button declared under the finger takes the touch; one overlapping it and declared
  // later gets nothing.
  if (_hasPointer && _phase == TouchPhase::Began && inside && !_beganConsumed && !_multiTouch) {
    _hot = id;
    _beganConsumed = true;
  }
  if (_hot == id && _hasPointer && (_phase == TouchPhase::Ended || _phase == TouchPhase::Canceled)) {
    pressed = inside && _phase == TouchPhase::Ended && !_dragging;
    _hot = 0;
  }
  if (shown) {
    const bool hovered = !_hasPointer && _hover && visible.Contains(*_hover);
    DrawStyled(screen, text, style, _hot == id && !_dragging ? Look::Active : hovered ? Look::Hover : Look::Normal);
  }
  return pressed;
}

void ImmediateGui::Label(Rect rect, const std::string& text, const GUIStyle& style) {
  // Takes an id even when clipped away, so the ids of later controls do not shift as content
  // scrolls.
  NextId();
  Rect screen = ToScreen(rect);
  Rect visible = IntersectRects(screen, Clip());
  if (visible.width <= 0 || visible.height <= 0) return;
  _controls.push_back({visible, text, false});
  DrawStyled(screen, text, style, Look::Normal);
}

void ImmediateGui::Box(Rect rect, const std::string& text, const GUIStyle& style) { Label(rect, text, style); }

Vector2 ImmediateGui::BeginScrollView(Rect position, Vector2 scroll, Rect viewRect, const GUIStyle& hStyle,
                                      const GUIStyle& vStyle) {
  int id = NextId();
  Rect screen = ToScreen(position);
  float vWidth = vStyle.fixedWidth > 0 ? vStyle.fixedWidth : _skin.verticalScrollbar.fixedWidth;
  float hHeight = hStyle.fixedHeight > 0 ? hStyle.fixedHeight : _skin.horizontalScrollbar.fixedHeight;
  bool needV = viewRect.height > screen.height;
  bool needH = viewRect.width > screen.width - (needV ? vWidth : 0.0f);
  // The horizontal bar uses up height and can force the vertical one. With a 100 x 100 view,
  // 24-pixel bars and content 120 x 90, 120 > 100 adds the horizontal bar, then 90 > 76 adds the
  // vertical.
  if (needH && !needV) needV = viewRect.height > screen.height - hHeight;
  Rect clip{screen.x, screen.y, screen.width - (needV ? vWidth : 0.0f), screen.height - (needH ? hHeight : 0.0f)};
  Vector2 maxScroll{std::max(0.0f, viewRect.width - clip.width), std::max(0.0f, viewRect.height - clip.height)};
  Rect vBar{clip.xMax(), screen.y, vWidth, clip.height};

  if (_hasPointer) {
    if (_phase == TouchPhase::Began) {
      if (needV && vBar.Contains(_pointer)) {
        _thumbDrag = id;
        _dragOrigin = _pointer;
        _scrollAtDragStart = scroll;
        _beganConsumed = true;
      } else if (clip.Contains(_pointer)) {
        // The touch is not consumed here, so a button inside can still become hot while the view
        // waits for a drag. A nested view declared later overwrites the candidate, so the
        // innermost one scrolls.
        _scrollCandidate = id;
        _dragOrigin = _pointer;
        _scrollAtDragStart = scroll;
        _dragging = false;
      }
    } else if (_thumbDrag == id && needV) {
      // Maps thumb movement to content. With a clip 200 high and content 800, the thumb is 50 and
      // travels 150 for 600 of scroll, so one pixel moves the content by four.
      float travel = std::max(1.0f, clip.height - clip.height * clip.height / viewRect.height);
      scroll.y = _scrollAtDragStart.y + (_pointer.y - _dragOrigin.y) * maxScroll.y / travel;
    } else if (_scrollCandidate == id) {
      Vector2 delta = _pointer - _dragOrigin;
      if (!_dragging && delta.magnitude() > kDragThreshold) {
        _dragging = true;
        _hot = 0;  // a drag is a scroll, never a press
      }
      if (_dragging) {
        if (maxScroll.x > 0) scroll.x = _scrollAtDragStart.x - delta.x;
        if (maxScroll.y > 0) scroll.y = _scrollAtDragStart.y - delta.y;
      }
    }
  }
  // A negative x is the starting value, before a pointer has been seen; then the first view takes
  // the wheel. Zeroing the wheel keeps later views from scrolling too.
  if (_wheel.sqrMagnitude() > 0 && (clip.Contains(_lastPointer) || _lastPointer.x < 0)) {
    scroll.y -= _wheel.y;
    scroll.x -= _wheel.x;
    _wheel = {};
  }
  // Also pulls back a position left too large when the content shrank. The view stores no scroll
  // position itself, so the caller must pass the returned one in again next pass.
  scroll.x = std::clamp(scroll.x, 0.0f, maxScroll.x);
  scroll.y = std::clamp(scroll.y, 0.0f, maxScroll.y);

  if (_draw && needV) {
    _draw->Fill(vBar, vStyle.background);
    float thumbH = std::max(vWidth, clip.height * clip.height / viewRect.height);
    float thumbY = vBar.y + (maxScroll.y > 0 ? (clip.height - thumbH) * scroll.y / maxScroll.y : 0.0f);
    const GUIStyle& thumb = _skin.verticalScrollbarThumb;
    float thumbW = thumb.fixedWidth > 0 ? std::min(thumb.fixedWidth, vWidth) : vWidth;
    _draw->Fill({vBar.x + (vWidth - thumbW) * 0.5f, thumbY, thumbW, thumbH}, thumb.background);
  }
  if (_draw && needH) {
    Rect hBar{screen.x, clip.yMax(), clip.width, hHeight};
    _draw->Fill(hBar, hStyle.background);
    float thumbW = std::max(hHeight, clip.width * clip.width / viewRect.width);
    float thumbX = hBar.x + (maxScroll.x > 0 ? (clip.width - thumbW) * scroll.x / maxScroll.x : 0.0f);
    _draw->Fill({thumbX, hBar.y, thumbW, hHeight}, _skin.horizontalScrollbarThumb.background);
  }
  if (_draw) _draw->PushClip(clip);
  _scrolls.push_back({id, clip, {screen.x + viewRect.x - scroll.x, screen.y + viewRect.y - scroll.y}});
  return scroll;
}

void ImmediateGui::EndScrollView() {
  if (_scrolls.empty()) return;
  _scrolls.pop_back();
  if (_draw) _draw->PopClip();
}

}  // namespace engine
