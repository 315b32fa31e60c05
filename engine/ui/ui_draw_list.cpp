/*
 * Records draw commands, each stamped with the clip in force when it was added. PushClip can only
 * narrow the current clip and PopClip brings back the one before, so callers pair them. SetScreen
 * comes before the first command, because the screen is the clip while the stack is empty.
 */
#include "engine/ui/ui_draw_list.h"

#include <algorithm>

namespace engine {

Rect IntersectRects(const Rect& a, const Rect& b) {
  float x0 = std::max(a.xMin(), b.xMin()), y0 = std::max(a.yMin(), b.yMin());
  float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
  // Touching edges are no overlap: x spans 0 to 10 and 10 to 20 give x0 = x1 = 10, hence zero
  // size.
  if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
  return {x0, y0, x1 - x0, y1 - y0};
}

void UIDrawList::PushClip(Rect clip) { _clips.push_back(IntersectRects(currentClip(), clip)); }
void UIDrawList::PopClip() {
  if (!_clips.empty()) _clips.pop_back();
}
Rect UIDrawList::currentClip() const { return _clips.empty() ? _screen : _clips.back(); }

void UIDrawList::Fill(Rect r, Color c) {
  if (c.a <= 0.0f) return;
  _commands.push_back({UIDrawCommand::Kind::Fill, r, currentClip(), c, {}, 0, TextAnchor::UpperLeft, false, nullptr});
}

void UIDrawList::Outline(Rect r, Color c) {
  if (c.a <= 0.0f) return;
  _commands.push_back({UIDrawCommand::Kind::Outline, r, currentClip(), c, {}, 0, TextAnchor::UpperLeft, false, nullptr});
}

void UIDrawList::Text(Rect r, const std::string& text, float fontSize, Color c, TextAnchor alignment, bool wordWrap) {
  if (text.empty() || c.a <= 0.0f) return;
  _commands.push_back({UIDrawCommand::Kind::Text, r, currentClip(), c, text, fontSize, alignment, wordWrap, nullptr});
}

void UIDrawList::Image(Rect r, const Texture2D* texture, Color tint) {
  _commands.push_back({UIDrawCommand::Kind::Image, r, currentClip(), tint, {}, 0, TextAnchor::UpperLeft, false, texture});
}

}  // namespace engine
