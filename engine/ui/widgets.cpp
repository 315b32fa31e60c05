/*
 * Turns widget state into draw-list commands, and pointer or key input into state changes and
 * events. The setters of Toggle, Slider and InputField compare with the stored value first and
 * invoke their event only after storing the new one, so a listener that reads the widget back sees
 * the new value. The Draw methods are const and work out colours and rectangles afresh from
 * screenRect() and the current state. PreferredHeight feeds LayoutChildren, which writes the
 * children's rects from top to bottom.
 */
#include "engine/ui/widgets.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/game_object.h"
#include "engine/ui/ui_system.h"

namespace engine {

namespace {
Color Selectable(const SelectableColors& c, SelectionState state) {
  switch (state) {
    case SelectionState::Highlighted:
      return c.highlighted;
    case SelectionState::Pressed:
      return c.pressed;
    case SelectionState::Disabled:
      return c.disabled;
    case SelectionState::Normal:
      break;
  }
  return c.normal;
}
// The outline of a box-like widget: brighter when hovered or pressed.
Color Edge(SelectionState state) {
  return state == SelectionState::Highlighted || state == SelectionState::Pressed ? Color(0.55f, 0.75f, 1.0f, 1)
                                                                                  : Color(0.7f, 0.7f, 0.75f, 1);
}
}  // namespace

void Text::Draw(UIDrawList& list) const {
  list.Text(screenRect(), text, static_cast<float>(fontSize), color, alignment, wordWrap);
}

// Counts line breaks plus one, so an empty text still takes one line: "two\nlines" at font size 32
// gives 2 × 32 × 1.25 = 80. A wrapping text with a positive width takes the UI system's line count
// instead; without that service the line-break count stands.
float Text::PreferredHeight() const {
  int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  UISystem* ui = wordWrap && rect.width > 0.0f ? app().FindService<UISystem>() : nullptr;
  if (ui != nullptr) {
    // The cache is keyed on all that is passed to the measurement; anything new that affects
    // wrapping must join this test. The initial width of -1 never equals a positive width, so the
    // first call measures.
    if (_measured.text != text || _measured.width != rect.width || _measured.fontSize != fontSize)
      _measured = {text, rect.width, fontSize, ui->WrappedLineCount(text, static_cast<float>(fontSize), rect.width)};
    lines = _measured.lines;
  }
  return static_cast<float>(lines) * static_cast<float>(fontSize) * 1.25f;
}

void Image::Draw(UIDrawList& list) const { list.Fill(screenRect(), color); }

void RawImage::Draw(UIDrawList& list) const {
  if (texture) list.Image(screenRect(), texture.get(), color);
  else list.Fill(screenRect(), color);
}

void Button::OnClick(Vector2) {
  if (interactable) onClick.Invoke();
}

void Button::Draw(UIDrawList& list) const {
  const SelectionState state = selectionState(interactable);
  list.Fill(screenRect(), Selectable(colors, state));
  if (state == SelectionState::Highlighted) list.Outline(screenRect(), Edge(state));
}

Text* Button::label() const { return gameObject().GetComponentInChildren<Text>(); }

std::string Button::DisplayText() const {
  Text* t = label();
  return t ? t->text : std::string();
}

// Storing before invoking means a listener that sets the same value again returns at once instead
// of recursing.
void Toggle::isOn(bool value) {
  if (_isOn == value) return;
  _isOn = value;
  onValueChanged.Invoke(value);
}

void Toggle::Draw(UIDrawList& list) const {
  Rect r = screenRect();
  // The box is a square of at most 48, at the left edge and centred vertically: in a height of 100
  // it starts 26 below the top.
  float s = std::min(r.height, 48.0f);
  Rect box{r.x, r.y + (r.height - s) * 0.5f, s, s};
  const SelectionState state = selectionState(interactable);
  list.Fill(box, state == SelectionState::Normal        ? Color(0.15f, 0.15f, 0.17f, 0.95f)
                 : state == SelectionState::Disabled    ? Color(0.15f, 0.15f, 0.17f, 0.5f)
                 : state == SelectionState::Highlighted ? Color(0.24f, 0.27f, 0.34f, 0.97f)
                                                        : Color(0.32f, 0.36f, 0.45f, 0.97f));
  list.Outline(box, Edge(state));
  if (_isOn) list.Fill({box.x + s * 0.2f, box.y + s * 0.2f, s * 0.6f, s * 0.6f}, Color(0.3f, 0.8f, 0.4f, 1));
}

std::string Toggle::DisplayText() const {
  Text* t = gameObject().GetComponentInChildren<Text>();
  return t ? t->text : std::string();
}

void Slider::value(float v) {
  // A NaN would pass through the clamp and never compare equal to _value, so it would be stored
  // and notified on every call.
  if (!std::isfinite(v)) return;
  // std::clamp needs its lower bound first, so the limits are sorted to allow minValue above
  // maxValue.
  float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  v = std::clamp(v, lo, hi);
  if (wholeNumbers) v = std::round(v);
  if (v == _value) return;
  _value = v;
  onValueChanged.Invoke(v);
}

// The left edge stands for minValue and the right edge for maxValue; a drag past either end stays
// at that end. With x = 740 on a slider 1000 wide from 0, and limits 0 to 10, t is 0.74 and the
// value 7.4, which value() rounds to 7 for whole numbers.
void Slider::SetFromPointer(Vector2 p) {
  if (!interactable) return;
  Rect r = screenRect();
  if (r.width <= 0) return;
  float t = std::clamp((p.x - r.x) / r.width, 0.0f, 1.0f);
  value(minValue + (maxValue - minValue) * t);
}

void Slider::Draw(UIDrawList& list) const {
  Rect r = screenRect();
  float t = maxValue != minValue ? (_value - minValue) / (maxValue - minValue) : 0.0f;
  if (look == Look::Bar) {
    list.Fill(r, Color(0.3f, 0.3f, 0.33f, 0.9f));
    // Changing the limits directly does not clamp _value again, so t can exceed 1; the cap keeps
    // the fill within the track.
    if (t > 0.0f) list.Fill({r.x, r.y, r.width * std::min(t, 1.0f), r.height}, fillColor);
    return;
  }
  Rect track{r.x, r.y + r.height * 0.4f, r.width, r.height * 0.2f};
  list.Fill(track, Color(0.3f, 0.3f, 0.33f, 0.9f));
  float knob = std::min(r.height, 40.0f);
  const SelectionState state = selectionState(interactable);
  const Color knobColor = state == SelectionState::Disabled ? Color(0.5f, 0.5f, 0.5f, 0.6f)
                          : state == SelectionState::Normal ? Color(0.8f, 0.8f, 0.85f, 1)
                                                            : Color(0.95f, 0.97f, 1.0f, 1);
  // The knob travels the width less its own size, so it stays inside at both ends: 1000 wide with
  // a knob of 40, t = 0.7 puts its left edge at 672.
  Rect knobRect{r.x + t * (r.width - knob), r.y + (r.height - knob) * 0.5f, knob, knob};
  list.Fill(knobRect, knobColor);
  if (state == SelectionState::Highlighted || state == SelectionState::Pressed) list.Outline(knobRect, Edge(state));
}

void InputField::text(const std::string& value) {
  std::string v = value;
  if (characterLimit > 0 && v.size() > static_cast<size_t>(characterLimit)) v.resize(characterLimit);
  if (v == _text) return;
  _text = v;
  onValueChanged.Invoke(_text);
}

// The flag is cleared before the event, so a listener that calls this again does not notify twice.
void InputField::DeactivateInputField() {
  if (!_focused) return;
  _focused = false;
  onEndEdit.Invoke(_text);
}

void InputField::TypeText(const std::string& utf8) {
  if (!_focused || !interactable || utf8.empty()) return;
  // Going through text() applies the limit and the change event. With a limit of 3, typing "d"
  // after "abc" is cut back to "abc", which counts as no change.
  text(_text + utf8);
}

void InputField::Backspace() {
  if (!_focused || !interactable || _text.empty()) return;
  std::string t = _text;
  // For "aé", bytes 61 C3 A9, cut starts at A9, a continuation byte, and steps back to C3; the
  // resize then leaves "a".
  size_t cut = t.size() - 1;
  while (cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80) --cut;  // whole UTF-8 character
  t.resize(cut);
  text(t);
}

void InputField::Draw(UIDrawList& list) const {
  Rect r = screenRect();
  list.Fill(r, Color(0.1f, 0.1f, 0.12f, interactable ? 0.95f : 0.5f));
  const SelectionState state = selectionState(interactable);
  list.Outline(r, _focused                               ? Color(0.4f, 0.7f, 1.0f, 1)
                  : state == SelectionState::Highlighted ? Color(0.75f, 0.8f, 0.9f, 1)
                                                         : Color(0.5f, 0.5f, 0.55f, 1));
  Rect inner{r.x + 8, r.y, std::max(0.0f, r.width - 16), r.height};
  if (_text.empty())
    list.Text(inner, placeholder, static_cast<float>(fontSize), Color(0.6f, 0.6f, 0.6f, 0.8f), TextAnchor::MiddleLeft,
              false);
  else
    list.Text(inner, _text + (_focused ? "|" : ""), static_cast<float>(fontSize), textColor, TextAnchor::MiddleLeft,
              false);
}

float VerticalLayoutGroup::LayoutChildren() {
  float y = padding;
  bool first = true;
  for (const auto& child : gameObject().children()) {
    if (!child->activeSelf() || child->destroyRequested()) continue;
    auto* e = child->GetComponent<UIElement>();
    if (e == nullptr) continue;
    // Spacing goes only between placed children, so skipped ones leave no gap.
    if (!first) y += spacing;
    first = false;
    e->fillParent = false;
    e->rect.x = padding;
    e->rect.y = y;
    // The width must be set before PreferredHeight is asked, because a wrapping text measures its
    // lines at rect.width.
    e->rect.width = std::max(0.0f, rect.width - 2 * padding);
    if (childControlHeight) e->rect.height = e->PreferredHeight();
    y += e->rect.height;
  }
  // Heights of 40, 80 and 40 with spacing 16 and no padding give 192; a group without children
  // gives twice the padding.
  return y + padding;
}

}  // namespace engine
