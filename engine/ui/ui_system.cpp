/*
 * Turns one Application's sampled input into presses, drags, clicks, scrolls and text entry on
 * retained widgets, then builds the list of what to draw. In the event step, layout comes first so
 * that hit tests see current rectangles, then the first touch, then the wheel. What these leave in
 * the pressed, hovered, focused and wheel-taken members steers the widgets' looks and the later UI
 * pass. That pass collects immediate-mode drawing in a list of its own, rebuilds the retained
 * drawing and appends the immediate list on top. Dear ImGui is set up lazily, when text must be
 * measured or a picture is drawn. The GUI functions at the end forward to the current
 * Application's immediate-mode pass.
 */
#include "engine/ui/ui_system.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "engine/ui/font_file.h"
#include "engine/ui/widgets.h"

namespace engine {

namespace {

// Pixel size at which glyphs are rasterised into the atlas; text drawn at another size is scaled
// from these glyphs.
constexpr float kAtlasFontSize = 48.0f;

ImU32 ToImColor(Color c) { return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a)); }

}  // namespace

UISystem::UISystem(Application& app) : _app(app) {}

UISystem::~UISystem() {
  // The context exists only if text was measured or a picture was drawn, so a run that did neither
  // has nothing to destroy.
  if (_imgui != nullptr) ImGui::DestroyContext(_imgui);
}

// Flips y between input space (origin at the bottom) and UI space (origin at the top): on a 1000
// px high screen, y = 900 becomes 100.
Vector2 UISystem::TopLeft(Vector2 bottomLeft) const {
  return {bottomLeft.x, static_cast<float>(_app.input().screen().height) - bottomLeft.y};
}

std::vector<UIElement*> UISystem::ActiveElements() const { return _app.ActiveComponents<UIElement>(); }

void UISystem::OnPumpEvents() {
  Layout();
  ProcessPointer();
  ProcessWheel();
}

void UISystem::Layout() {
  // Groups stack their children before the scroll views place and measure their content.
  for (auto* group : _app.ActiveComponents<VerticalLayoutGroup>()) group->LayoutChildren();
  for (auto* view : _app.ActiveComponents<ScrollView>()) view->UpdateContent();
}

Rect UISystem::ScreenRect() const {
  const Screen& screen = _app.input().screen();
  return {0, 0, static_cast<float>(screen.width), static_cast<float>(screen.height)};
}

// Clips nest, so the whole ancestor chain is intersected, not just the nearest scroll view. The
// element's own child clip does not apply to itself, and the screen bounds are not applied here.
Rect UISystem::VisibleRect(const UIElement& element) const {
  Rect r = element.screenRect();
  for (const UIElement* p = element.parentElement(); p != nullptr; p = p->parentElement())
    if (p->ClipsChildren()) r = IntersectRects(r, p->ChildClip());
  return r;
}

// Elements come in drawing order, so walking them backwards yields the topmost first. Elements
// with raycastTarget off are included; callers must filter them.
std::vector<UIElement*> UISystem::RaycastAll(Vector2 p) const {
  std::vector<UIElement*> all = ActiveElements();
  std::vector<UIElement*> hits;
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (VisibleRect(**it).Contains(p)) hits.push_back(*it);
  return hits;
}

// Climbs from the topmost raycast target to its nearest selectable ancestor, so a touch on a text
// inside a button finds the button.
UIElement* UISystem::SelectableAt(Vector2 point) const {
  for (UIElement* hit : RaycastAll(point)) {
    if (!hit->raycastTarget) continue;
    for (UIElement* e = hit; e != nullptr; e = e->parentElement())
      if (e->IsSelectable()) return e;
    return nullptr;  // the topmost target blocks what lies below
  }
  return nullptr;
}

ScrollView* UISystem::ScrollViewAt(Vector2 point) const {
  for (UIElement* hit : RaycastAll(point)) {
    // Ancestors are searched before raycastTarget is checked, so even a text that ignores touches
    // leads to the scroll view that holds it.
    for (UIElement* e = hit; e != nullptr; e = e->parentElement())
      if (auto* view = dynamic_cast<ScrollView*>(e)) return view;
    if (hit->raycastTarget) return nullptr;  // a panel over the view blocks it
  }
  return nullptr;
}

void UISystem::hover(std::optional<Vector2> topLeft) {
  _hover = topLeft;
  _gui.hover(topLeft);
}

SelectionState UISystem::StateOf(const UIElement& element) const {
  // The pressed widget is tested first, so it looks Normal rather than Highlighted once the finger
  // slides off it, and Pressed again when the finger returns.
  if (&element == _pressed.get()) return _pressedInside ? SelectionState::Pressed : SelectionState::Normal;
  if (&element == _hovered.get()) return SelectionState::Highlighted;
  return SelectionState::Normal;
}

void UISystem::ProcessPointer() {
  Input& in = _app.input();
  // Recomputed every frame; it stays false when there is no touch or the press has ended.
  _pressedInside = false;
  if (in.touchCount() > 0) {
    Touch t = in.GetTouch(0);
    Vector2 p = TopLeft(t.position);
    _lastPointer = p;
    // Only a Began phase sets _pressed, so lifting the extra finger does not bring the press back.
    if (in.touchCount() > 1) _pressed.reset();  // a gesture of several fingers is no click
    if (t.phase == TouchPhase::Began && in.touchCount() == 1) {
      UIElement* target = SelectableAt(p);
      // A touch that begins anywhere but on the focused field closes that field before the new
      // target hears of the press.
      if (_focused && _focused.get() != target) {
        if (auto* field = dynamic_cast<InputField*>(_focused.get())) field->DeactivateInputField();
        _focused.reset();
      }
      // The target may be null. Storing it anyway replaces whatever an earlier touch left behind.
      _pressed = Ref<UIElement>(target);
      ScrollView* view = ScrollViewAt(p);
      _scrollDrag = Ref<ScrollView>(view);
      _scrolling = false;
      _dragOrigin = p;
      // Position and origin are kept together so that later moves scroll relative to the start of
      // the drag, not to the previous frame.
      _scrollAtDragStart = view != nullptr ? view->scrollPosition() : 0.0f;
      if (target) _app.Guard("pointer down", [&] { target->OnPointerDown(p); });
    } else if (t.phase == TouchPhase::Moved) {
      ScrollView* view = _scrollDrag.get();
      UIElement* pressed = _pressed.get();
      // Past the threshold a drag on a scroll view scrolls it, and no longer presses what it began on.
      if (view != nullptr && !_scrolling && (p - _dragOrigin).magnitude() > ImmediateGui::kDragThreshold &&
          (pressed == nullptr || !pressed->HandlesDrag())) {
        _scrolling = true;
        _pressed.reset();
      }
      // Content follows the finger: starting at scroll 440, a drag from y = 200 to y = 300 gives
      // 440 - 100 = 340.
      if (_scrolling && view != nullptr) view->ScrollTo(_scrollAtDragStart - (p.y - _dragOrigin.y));
      if (UIElement* e = _pressed.get()) _app.Guard("drag", [&] { e->OnDrag(p); });
    } else if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) {
      // The pointer is taken out before the press state is cleared, so the click callback already
      // runs with no press or scroll in progress.
      UIElement* pressed = _pressed.get();
      _pressed.reset();
      _scrollDrag.reset();
      _scrolling = false;
      // A click needs the release to land on the widget the touch began on. A canceled touch
      // clears the state without clicking, and a scroll has already emptied _pressed.
      if (pressed != nullptr && t.phase == TouchPhase::Ended && SelectableAt(p) == pressed) {
        _app.Guard("click", [&] { pressed->OnClick(p); });
        // Focus is recorded after the click and only if the field reports itself focused, so a
        // field that declined activation gets no keys.
        if (auto* field = dynamic_cast<InputField*>(pressed); field && field->isFocused()) _focused = Ref<UIElement>(field);
      }
    }
    if (_pressed) _pressedInside = SelectableAt(p) == _pressed.get();
  }
  // Hover shows only while no finger is down; it never presses.
  _hovered.reset();
  if (_hover && in.touchCount() == 0) _hovered = Ref<UIElement>(SelectableAt(*_hover));
  if (auto* field = dynamic_cast<InputField*>(_focused.get())) {
    // A field that was disabled, or that gave up focus by itself, must not receive this frame's
    // keys.
    if (!field->isActiveAndEnabled() || !field->isFocused()) {
      _focused.reset();
      return;
    }
    _app.Guard("text input", [&] {
      // Text is applied before Return is checked, so characters arriving in the same frame as
      // Return still reach the field before it closes.
      if (!in.inputString().empty()) field->TypeText(in.inputString());
      if (in.GetKeyDown(KeyCode::Backspace)) field->Backspace();
      if (in.GetKeyDown(KeyCode::Return)) {
        field->DeactivateInputField();
        _focused.reset();
      }
    });
  }
}

// The wheel scrolls the scroll view under the hover pointer (else under the last touch, else the
// topmost one); the immediate-mode pass then leaves it alone.
void UISystem::ProcessWheel() {
  // Cleared before the early return, so a frame without wheel movement never carries over the
  // previous frame's claim.
  _wheelTaken = false;
  const Vector2 wheel = _app.input().scrollDelta();
  if (wheel.y == 0.0f) return;
  // A known pointer position is final: if no scroll view lies there, the wheel is left to the
  // immediate-mode pass rather than sent to the topmost view.
  std::optional<Vector2> at = _hover ? _hover : _lastPointer;
  ScrollView* view = nullptr;
  if (at) {
    view = ScrollViewAt(*at);
  } else {
    auto views = _app.ActiveComponents<ScrollView>();
    if (!views.empty()) view = views.back();
  }
  if (view == nullptr) return;
  // Negative wheel values move towards the end: from 300, a wheel of -1000 asks for 1300, which
  // ScrollTo clamps to the maximum.
  view->ScrollTo(view->scrollPosition() - wheel.y);
  _wheelTaken = true;
}

bool UISystem::hasKeyboardFocus() const {
  const auto* field = dynamic_cast<const InputField*>(_focused.get());
  // Checked again here because _focused is only tidied in the event step, and the field may have
  // been disabled since.
  return field != nullptr && field->isActiveAndEnabled() && field->isFocused();
}

void UISystem::OnUIPass() {
  _immediateList.Clear();
  const Screen& screen = _app.input().screen();
  _immediateList.SetScreen({0, 0, static_cast<float>(screen.width), static_cast<float>(screen.height)});
  _gui.BeginPass(_app.input(), _immediateList);
  // Has to come before RunOnGUI, or an immediate-mode scroll view could use the same wheel
  // movement a second time.
  if (_wheelTaken) _gui.DropWheel();
  _app.RunOnGUI();
  _gui.EndPass();
  // Runs after the OnGUI calls because it copies the commands they left in _immediateList.
  BuildDrawList();
}

void UISystem::BuildDrawList() {
  const Screen& screen = _app.input().screen();
  _drawList.Clear();
  _drawList.SetScreen({0, 0, static_cast<float>(screen.width), static_cast<float>(screen.height)});
  // Laid out again because OnGUI and other component code may have changed texts or rectangles
  // since the event step.
  Layout();
  const Rect screenRect = ScreenRect();
  for (UIElement* e : ActiveElements()) {
    // Starts from the screen and narrows by ancestors only, so a scroll view's own background and
    // scrollbar are not cut by its child clip.
    Rect clip = screenRect;
    for (const UIElement* p = e->parentElement(); p != nullptr; p = p->parentElement())
      if (p->ClipsChildren()) clip = IntersectRects(clip, p->ChildClip());
    // Whatever lies wholly outside its clip (log lines scrolled away) is not drawn at all.
    const Rect visible = IntersectRects(e->screenRect(), clip);
    if (visible.width <= 0 || visible.height <= 0) continue;
    _drawList.PushClip(clip);
    e->Draw(_drawList);
    _drawList.PopClip();
  }
  for (const auto& cmd : _immediateList.commands()) {
    _drawList.PushClip(cmd.clip);
    switch (cmd.kind) {
      case UIDrawCommand::Kind::Fill: _drawList.Fill(cmd.rect, cmd.color); break;
      case UIDrawCommand::Kind::Outline: _drawList.Outline(cmd.rect, cmd.color); break;
      case UIDrawCommand::Kind::Text:
        _drawList.Text(cmd.rect, cmd.text, cmd.fontSize, cmd.color, cmd.alignment, cmd.wordWrap);
        break;
      case UIDrawCommand::Kind::Image: _drawList.Image(cmd.rect, cmd.texture, cmd.color); break;
    }
    _drawList.PopClip();
  }
}

// Latin-1 and the punctuation, arrows and symbols that the scenes' texts use (• … – → × ▲).
constexpr ImWchar kGlyphRanges[] = {0x0020, 0x00FF, 0x2000, 0x206F, 0x2190, 0x21FF, 0x2200, 0x22FF, 0x25A0, 0x25FF, 0};

void UISystem::EnsureImGui() {
  if (_imgui != nullptr) return;
  // The caller's current context is put back at the end, so several Applications, each with its
  // own context, do not disturb one another.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  _imgui = ImGui::CreateContext();
  ImGui::SetCurrentContext(_imgui);
  ImGuiIO& io = ImGui::GetIO();
  // Null file names keep ImGui from writing its settings and log files to disk.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  ImFont* font = nullptr;
  std::string error;
  const std::string file = FindFontFile(kUIFontFamily, error);
  // ImGui keeps the pointer to the glyph ranges until the atlas is built, so the array must have
  // static lifetime.
  if (!file.empty()) font = io.Fonts->AddFontFromFileTTF(file.c_str(), kAtlasFontSize, nullptr, kGlyphRanges);
  if (font == nullptr) {
    // Text stays readable in ImGui's own bitmap font, and the log says why.
    _app.log().Error("UI: " + (file.empty() ? error : "the font file " + file + " could not be read") +
                     "; drawing text in the built-in font");
    ImFontConfig config;
    config.SizePixels = kAtlasFontSize;
    io.Fonts->AddFontDefault(&config);
  }
  io.Fonts->Build();
  // The atlas travels as an engine texture, so the first picture already has its glyphs
  // (rows as ImGui lays them out: its v = 0 is texture row 0).
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  _fontTexture = std::make_shared<Texture2D>(w, h, TextureFormat::RGBA8);
  _fontTexture->name = "UI font atlas";
  // The pixels belong to ImGui's atlas, hence the copy: 4 bytes per pixel, widened to size_t
  // before multiplying so that the product is not computed in int.
  std::copy(pixels, pixels + static_cast<size_t>(w) * h * 4, _fontTexture->rgba().begin());
  _fontTexture->Apply();
  // Texture ids in the draw data are Texture2D pointers, here as for image commands. _fontTexture
  // owns this one and must live as long as the atlas refers to it.
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(_fontTexture.get()));
  ImGui::SetCurrentContext(previous);
}

int UISystem::WrappedLineCount(const std::string& text, float fontSize, float width) {
  // Empty text still takes one line, and a font size of zero never reaches the division below.
  if (text.empty() || fontSize <= 0.0f) return 1;
  EnsureImGui();
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(_imgui);
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  ImFont* font = atlas->Fonts.empty() ? nullptr : atlas->Fonts[0];
  int lines = 1;
  if (font != nullptr) {
    ImVec2 size = font->CalcTextSizeA(fontSize, FLT_MAX, width, text.c_str(), text.c_str() + text.size());
    // ImGui makes each line as high as the font size, so 96 px of text at size 32 is 3 lines.
    // Rounding keeps a float result just under 3 from becoming 2.
    lines = std::max(1, static_cast<int>(std::lround(size.y / fontSize)));
  }
  ImGui::SetCurrentContext(previous);
  return lines;
}

ImDrawData* UISystem::BuildDrawData() {
  EnsureImGui();
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(_imgui);
  ImGuiIO& io = ImGui::GetIO();
  const Screen& screen = _app.input().screen();
  io.DisplaySize = ImVec2(static_cast<float>(screen.width), static_cast<float>(screen.height));
  // ImGui requires a positive time step, while the frame time can be zero.
  io.DeltaTime = std::max(_app.time().unscaledDeltaTime(), 1e-4f);
  ImGui::NewFrame();
  // The background list draws straight to the screen, without an ImGui window.
  ImDrawList* dl = ImGui::GetBackgroundDrawList();
  ImFont* font = io.Fonts->Fonts.empty() ? nullptr : io.Fonts->Fonts[0];
  for (const auto& cmd : _drawList.commands()) {
    if (cmd.clip.width <= 0 || cmd.clip.height <= 0) continue;
    dl->PushClipRect(ImVec2(cmd.clip.x, cmd.clip.y), ImVec2(cmd.clip.xMax(), cmd.clip.yMax()), true);
    ImVec2 a(cmd.rect.x, cmd.rect.y), b(cmd.rect.xMax(), cmd.rect.yMax());
    switch (cmd.kind) {
      case UIDrawCommand::Kind::Fill: dl->AddRectFilled(a, b, ToImColor(cmd.color)); break;
      case UIDrawCommand::Kind::Outline: dl->AddRect(a, b, ToImColor(cmd.color), 0.0f, 0, 2.0f); break;
      case UIDrawCommand::Kind::Image:
        // The v coordinates are flipped: the top edge of the rectangle samples v = 1, so the last
        // texture row appears at the top.
        dl->AddImage(reinterpret_cast<ImTextureID>(const_cast<Texture2D*>(cmd.texture)), a, b, ImVec2(0, 1),
                     ImVec2(1, 0), ToImColor(cmd.color));
        break;
      case UIDrawCommand::Kind::Text: {
        if (font == nullptr) break;
        // A wrap width of 0 turns wrapping off in ImGui.
        float wrap = cmd.wordWrap ? cmd.rect.width : 0.0f;
        const char* begin = cmd.text.c_str();
        const char* end = begin + cmd.text.size();
        ImVec2 size = font->CalcTextSizeA(cmd.fontSize, FLT_MAX, wrap, begin, end);
        // Relies on TextAnchor listing its values row by row, three to a row: value 5 gives h = 2
        // and v = 1, the right edge at middle height.
        int h = static_cast<int>(cmd.alignment) % 3;  // 0 left, 1 centre, 2 right
        int v = static_cast<int>(cmd.alignment) / 3;  // 0 upper, 1 middle, 2 lower
        // A 120 px wide text centred in 200 px starts 40 px in. A text wider than its rectangle
        // gets a negative offset and overhangs both sides.
        float x = cmd.rect.x + (h == 0 ? 0.0f : h == 1 ? (cmd.rect.width - size.x) * 0.5f : cmd.rect.width - size.x);
        float y = cmd.rect.y + (v == 0 ? 0.0f : v == 1 ? (cmd.rect.height - size.y) * 0.5f : cmd.rect.height - size.y);
        dl->AddText(font, cmd.fontSize, ImVec2(x, y), ToImColor(cmd.color), begin, end, wrap);
        break;
      }
    }
    dl->PopClipRect();
  }
  ImGui::Render();
  _drawData = ImGui::GetDrawData();
  ImGui::SetCurrentContext(previous);
  return _drawData;
}

std::optional<Vector2> UISystem::FindLabelCenter(const std::string& label) const {
  for (const auto& c : _gui.controls())
    if (c.text == label) return c.screenRect.center();
  const Rect screenRect = ScreenRect();
  for (UIElement* e : ActiveElements()) {
    if (e->DisplayText() != label && e->gameObject().name != label) continue;
    // The centre is that of the part on show: a line from y = 80 to 120 in a view starting at y =
    // 100 gives y = 110. A match with nothing visible is passed over and the search goes on.
    Rect visible = IntersectRects(VisibleRect(*e), screenRect);
    if (visible.width > 0 && visible.height > 0) return visible.center();
  }
  return std::nullopt;
}

std::vector<std::string> UISystem::VisibleTexts() const {
  std::vector<std::string> out;
  for (const auto& c : _gui.controls()) out.push_back(c.text);
  for (UIElement* e : ActiveElements())
    if (auto t = e->DisplayText(); !t.empty()) out.push_back(t);
  return out;
}

// ---------------------------------------------------------------- GUI facade

ImmediateGui& GUI::Active() {
  Application* app = Application::Current();
  if (app == nullptr) throw std::logic_error("GUI calls need a running Application");
  ImmediateGui& gui = app->Service<UISystem>().gui();
  // A pass is open only between BeginPass and EndPass in OnUIPass, so calls from elsewhere stop
  // here.
  if (!gui.inPass()) throw std::logic_error("GUI calls are only valid inside OnGUI");
  return gui;
}

// Needs a current Application but no open pass, so the skin can also be reached outside OnGUI.
GUISkin& GUI::skin() {
  Application* app = Application::Current();
  if (app == nullptr) throw std::logic_error("GUI calls need a running Application");
  return app->Service<UISystem>().gui().skin();
}

bool GUI::Button(Rect rect, const std::string& text) { return Active().Button(rect, text, skin().button); }
bool GUI::Button(Rect rect, const std::string& text, const GUIStyle& style) {
  return Active().Button(rect, text, style);
}
void GUI::Label(Rect rect, const std::string& text) { Active().Label(rect, text, skin().label); }
void GUI::Label(Rect rect, const std::string& text, const GUIStyle& style) { Active().Label(rect, text, style); }
void GUI::Box(Rect rect, const std::string& text) { Active().Box(rect, text, skin().box); }
Vector2 GUI::BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect) {
  return Active().BeginScrollView(position, scrollPosition, viewRect, skin().horizontalScrollbar,
                                  skin().verticalScrollbar);
}
Vector2 GUI::BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, const GUIStyle& h,
                             const GUIStyle& v) {
  return Active().BeginScrollView(position, scrollPosition, viewRect, h, v);
}
void GUI::EndScrollView() { Active().EndScrollView(); }

}  // namespace engine
