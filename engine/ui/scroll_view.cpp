/*
 * Lays out a scrolling panel's children, keeps its offset in range and draws its background and
 * thumb. UpdateContent sizes the children and measures the content, then either pins the offset to
 * the end or shifts it so that an anchored row keeps its place on screen. ScrollTo only records
 * the new offset and whether it left the end; the next UpdateContent chooses the anchor from that.
 */
#include "engine/ui/scroll_view.h"

#include <algorithm>

#include "engine/scene/game_object.h"
#include "engine/ui/widgets.h"

namespace engine {

namespace {
// Half a pixel of slack: a view scrolled to within it of the end counts as at the end.
constexpr float kAtEnd = 0.5f;
}  // namespace

float ScrollView::maxScroll() const { return std::max(0.0f, _contentHeight - rect.height); }

void ScrollView::ScrollTo(float position) {
  const float end = maxScroll();
  _scroll = std::clamp(position, 0.0f, end);
  _scrolledAway = _scroll < end - kAtEnd;
}

void ScrollView::UpdateContent() {
  const float width = std::max(0.0f, rect.width - scrollbarWidth);
  float bottom = 0.0f;
  for (const auto& child : gameObject().children()) {
    if (!child->activeSelf() || child->destroyRequested()) continue;
    auto* e = child->GetComponent<UIElement>();
    if (e == nullptr) continue;
    e->fillParent = false;
    e->rect.x = 0.0f;
    e->rect.width = width;
    // A layout group is laid out at its new width first, so its height counts its wrapped lines.
    auto* group = dynamic_cast<VerticalLayoutGroup*>(e);
    e->rect.height = group != nullptr ? group->LayoutChildren() : e->PreferredHeight();
    bottom = std::max(bottom, e->rect.y + e->rect.height);
  }
  _contentHeight = bottom;
  // Rows above the anchor may have gone since the last layout. With the offset at 340 and the
  // anchored row's top moving from 320 to 280, the offset becomes 300.
  if (_scrolledAway && _anchor) _scroll = _scroll + ContentTop(*_anchor) - _anchorTop;
  const float end = maxScroll();
  if (following() || _scroll >= end - kAtEnd) {
    _scroll = end;
    _scrolledAway = false;
  }
  _scroll = std::clamp(static_cast<float>(_scroll), 0.0f, end);
  if (_scrolledAway) Anchor();
  else _anchor.reset();
}

// screenRect already has the offset taken off through ChildOffset; adding it back gives a position
// that scrolling does not change.
float ScrollView::ContentTop(const UIElement& e) const { return e.screenRect().y - screenRect().y + _scroll; }

void ScrollView::Anchor() {
  _anchor.reset();
  for (const auto& child : gameObject().children()) {
    if (!child->activeSelf() || child->destroyRequested()) continue;
    for (const auto& row : child->children()) {
      auto* e = row->GetComponent<UIElement>();
      if (e == nullptr || !row->activeSelf() || row->destroyRequested()) continue;
      const float top = ContentTop(*e);
      if (top + e->rect.height > _scroll) {
        _anchor = Ref<UIElement>(e);
        _anchorTop = top;
        return;
      }
    }
  }
}

void ScrollView::Draw(UIDrawList& list) const {
  const Rect r = screenRect();
  list.Fill(r, background);
  if (_contentHeight <= r.height || r.height <= 0.0f) return;
  // A 400 px view on 800 px of content gets a 200 px thumb; very long content stops shrinking it
  // at twice the scrollbar's width.
  const float thumbHeight = std::max(scrollbarWidth * 2.0f, r.height * r.height / _contentHeight);
  const float end = maxScroll();
  const float y = r.y + (end > 0.0f ? (r.height - thumbHeight) * _scroll / end : 0.0f);
  list.Fill({r.xMax() - scrollbarWidth, y, scrollbarWidth, thumbHeight}, scrollbarThumb);
}

}  // namespace engine
