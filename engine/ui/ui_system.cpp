#include "engine/ui/ui_system.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "engine/ui/widgets.h"

namespace engine {

namespace {

const char* kFontPaths[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                            "/usr/share/fonts/TTF/DejaVuSans.ttf"};
constexpr float kAtlasFontSize = 48.0f;

ImU32 ToImColor(Color c) { return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a)); }

}  // namespace

UISystem::UISystem(Application& app) : _app(app) {}

UISystem::~UISystem() {
  if (_imgui != nullptr) ImGui::DestroyContext(_imgui);
}

Vector2 UISystem::TopLeft(Vector2 bottomLeft) const {
  return {bottomLeft.x, static_cast<float>(_app.input().screen().height) - bottomLeft.y};
}

std::vector<UIElement*> UISystem::ActiveElements() const { return _app.FindObjectsOfType<UIElement>(); }

void UISystem::OnPumpEvents() {
  Layout();
  ProcessPointer();
}

void UISystem::Layout() {
  for (auto* group : _app.FindObjectsOfType<VerticalLayoutGroup>()) group->LayoutChildren();
}

std::vector<UIElement*> UISystem::RaycastAll(Vector2 p) const {
  std::vector<UIElement*> all = ActiveElements();
  std::vector<UIElement*> hits;
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if ((*it)->screenRect().Contains(p)) hits.push_back(*it);
  return hits;
}

void UISystem::ProcessPointer() {
  Input& in = _app.input();
  if (in.touchCount() > 0) {
    Touch t = in.GetTouch(0);
    Vector2 p = TopLeft(t.position);
    auto selectableAt = [&](Vector2 point) -> UIElement* {
      for (UIElement* hit : RaycastAll(point)) {
        if (!hit->raycastTarget) continue;
        for (UIElement* e = hit; e != nullptr; e = e->parentElement())
          if (e->IsSelectable()) return e;
        return nullptr;  // the topmost target blocks what lies below
      }
      return nullptr;
    };
    if (in.touchCount() > 1) _pressed.reset();  // a gesture of several fingers is no click
    if (t.phase == TouchPhase::Began && in.touchCount() == 1) {
      UIElement* target = selectableAt(p);
      if (_focused && _focused.get() != target) {
        if (auto* field = dynamic_cast<InputField*>(_focused.get())) field->DeactivateInputField();
        _focused.reset();
      }
      _pressed = Ref<UIElement>(target);
      if (target) _app.Guard("pointer down", [&] { target->OnPointerDown(p); });
    } else if (t.phase == TouchPhase::Moved && _pressed) {
      UIElement* e = _pressed.get();
      _app.Guard("drag", [&] { e->OnDrag(p); });
    } else if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) {
      UIElement* pressed = _pressed.get();
      _pressed.reset();
      if (pressed != nullptr && t.phase == TouchPhase::Ended && selectableAt(p) == pressed) {
        _app.Guard("click", [&] { pressed->OnClick(p); });
        if (auto* field = dynamic_cast<InputField*>(pressed); field && field->isFocused()) _focused = Ref<UIElement>(field);
      }
    }
  }
  if (auto* field = dynamic_cast<InputField*>(_focused.get())) {
    if (!field->isActiveAndEnabled() || !field->isFocused()) {
      _focused.reset();
      return;
    }
    _app.Guard("text input", [&] {
      if (!in.inputString().empty()) field->TypeText(in.inputString());
      if (in.GetKeyDown(KeyCode::Backspace)) field->Backspace();
      if (in.GetKeyDown(KeyCode::Return)) {
        field->DeactivateInputField();
        _focused.reset();
      }
    });
  }
}

bool UISystem::hasKeyboardFocus() const {
  const auto* field = dynamic_cast<const InputField*>(_focused.get());
  return field != nullptr && field->isActiveAndEnabled() && field->isFocused();
}

void UISystem::OnUIPass() {
  _immediateList.Clear();
  const Screen& screen = _app.input().screen();
  _immediateList.SetScreen({0, 0, static_cast<float>(screen.width), static_cast<float>(screen.height)});
  _gui.BeginPass(_app.input(), _immediateList);
  _app.ForEachActiveComponent([&](Component& c) { _app.Guard("OnGUI", [&] { c.OnGUI(); }); });
  _gui.EndPass();
  BuildDrawList();
}

void UISystem::BuildDrawList() {
  const Screen& screen = _app.input().screen();
  _drawList.Clear();
  _drawList.SetScreen({0, 0, static_cast<float>(screen.width), static_cast<float>(screen.height)});
  Layout();
  for (UIElement* e : ActiveElements()) e->Draw(_drawList);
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

ImDrawData* UISystem::BuildDrawData() {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  if (_imgui == nullptr) {
    _imgui = ImGui::CreateContext();
    ImGui::SetCurrentContext(_imgui);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    ImFont* font = nullptr;
    for (const char* path : kFontPaths)
      if (std::filesystem::exists(path)) {
        font = io.Fonts->AddFontFromFileTTF(path, kAtlasFontSize);
        if (font) break;
      }
    if (font == nullptr) {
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
    std::copy(pixels, pixels + static_cast<size_t>(w) * h * 4, _fontTexture->rgba().begin());
    _fontTexture->Apply();
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(_fontTexture.get()));
  }
  ImGui::SetCurrentContext(_imgui);
  ImGuiIO& io = ImGui::GetIO();
  const Screen& screen = _app.input().screen();
  io.DisplaySize = ImVec2(static_cast<float>(screen.width), static_cast<float>(screen.height));
  io.DeltaTime = std::max(_app.time().unscaledDeltaTime(), 1e-4f);
  ImGui::NewFrame();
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
        dl->AddImage(reinterpret_cast<ImTextureID>(const_cast<Texture2D*>(cmd.texture)), a, b, ImVec2(0, 1),
                     ImVec2(1, 0), ToImColor(cmd.color));
        break;
      case UIDrawCommand::Kind::Text: {
        if (font == nullptr) break;
        float wrap = cmd.wordWrap ? cmd.rect.width : 0.0f;
        const char* begin = cmd.text.c_str();
        const char* end = begin + cmd.text.size();
        ImVec2 size = font->CalcTextSizeA(cmd.fontSize, FLT_MAX, wrap, begin, end);
        int h = static_cast<int>(cmd.alignment) % 3;  // 0 left, 1 centre, 2 right
        int v = static_cast<int>(cmd.alignment) / 3;  // 0 upper, 1 middle, 2 lower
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
  const Screen& screen = _app.input().screen();
  Rect screenRect{0, 0, static_cast<float>(screen.width), static_cast<float>(screen.height)};
  for (UIElement* e : ActiveElements()) {
    if (e->DisplayText() != label && e->gameObject().name != label) continue;
    Rect visible = IntersectRects(e->screenRect(), screenRect);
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
  if (!gui.inPass()) throw std::logic_error("GUI calls are only valid inside OnGUI");
  return gui;
}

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
