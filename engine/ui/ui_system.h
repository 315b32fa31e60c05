// The UI of one Application: the retained widgets' layout and event system, the immediate-mode
// pass, and the draw list both fill. Created on first use with app.Service<UISystem>().
//
// Per frame: after input sampling (the platform-events step) it lays out vertical layout groups
// and scroll views, turns the first touch into presses, drags and clicks on the topmost
// selectable widget (or into a scroll of the scroll view it began on, once it moves past the
// drag threshold), the mouse wheel into a scroll of the scroll view under the pointer, the hover
// pointer into the hover look of the widget under it, and typed text into the focused input
// field; in the UI pass it runs every component's
// OnGUI between BeginPass and EndPass of the immediate-mode UI, then rebuilds the draw list
// (retained widgets first, immediate-mode controls on top). Dear ImGui turns the list into
// draw data only when a picture is drawn (BuildDrawData), so headless runs stay cheap.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/scene/application.h"
#include "engine/ui/immediate_gui.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/ui_draw_list.h"
#include "engine/ui/ui_element.h"

struct ImGuiContext;
struct ImDrawData;

namespace engine {

class UISystem : public ApplicationService {
 public:
  explicit UISystem(Application& app);
  ~UISystem() override;

  int order() const override { return 100; }
  void OnPumpEvents() override;
  void OnUIPass() override;

  ImmediateGui& gui() { return _gui; }
  const UIDrawList& drawList() const { return _drawList; }

  // The hover pointer (top-left screen pixels) or none. Only the desktop window's mouse hovers,
  // while no button is held; touches never do. Hover changes looks, never presses. Kept until
  // changed.
  void hover(std::optional<Vector2> topLeft);
  const std::optional<Vector2>& hover() const { return _hover; }
  // The look of a retained widget this frame (its interactable flag aside).
  SelectionState StateOf(const UIElement& element) const;

  // Every active UI element whose visible part (inside the clips of its ancestors) holds a
  // screen point (top-left origin), topmost first.
  std::vector<UIElement*> RaycastAll(Vector2 screenPoint) const;
  // The part of an element's screen rectangle inside the clips of its ancestors.
  Rect VisibleRect(const UIElement& element) const;
  // Lines `text` takes when drawn at `fontSize` and wrapped at `width` pixels, as the UI font
  // draws it (the font is loaded on first use).
  int WrappedLineCount(const std::string& text, float fontSize, float width);
  // Centre (top-left origin) of the first visible element whose text or object name is
  // `label`: immediate-mode controls of the last pass first, then retained widgets.
  std::optional<Vector2> FindLabelCenter(const std::string& label) const;
  // True while a text field has the keyboard: keys and typed text are the field's, so scenes
  // leave key shortcuts alone.
  bool hasKeyboardFocus() const;
  // Every visible text (retained texts, control labels) of the last frame, for diagnostics.
  std::vector<std::string> VisibleTexts() const;

  // Turns the current draw list into Dear ImGui draw data (in this Application's own ImGui
  // context, made on first use) for a picture; valid until the next call.
  ImDrawData* BuildDrawData();
  ImGuiContext* imguiContext() const { return _imgui; }
  ImDrawData* drawData() const { return _drawData; }

 private:
  void Layout();
  void ProcessPointer();
  void ProcessWheel();
  void EnsureImGui();
  UIElement* SelectableAt(Vector2 point) const;
  ScrollView* ScrollViewAt(Vector2 point) const;
  Rect ScreenRect() const;
  void BuildDrawList();
  std::vector<UIElement*> ActiveElements() const;
  Vector2 TopLeft(Vector2 bottomLeft) const;

  Application& _app;
  ImmediateGui _gui;
  UIDrawList _drawList;
  UIDrawList _immediateList;
  Ref<UIElement> _pressed;
  bool _pressedInside = false;  // the pressing touch is over the pressed widget
  Ref<UIElement> _focused;
  Ref<UIElement> _hovered;
  std::optional<Vector2> _hover;
  std::optional<Vector2> _lastPointer;  // where the last touch was
  Ref<ScrollView> _scrollDrag;          // the scroll view the current touch began in
  bool _scrolling = false;              // ... and that it is dragging
  Vector2 _dragOrigin;
  float _scrollAtDragStart = 0.0f;
  bool _wheelTaken = false;
  ImGuiContext* _imgui = nullptr;
  TexturePtr _fontTexture;
  ImDrawData* _drawData = nullptr;
};

// The immediate-mode UI as components call it from OnGUI, acting on the running Application.
// Outside a UI pass the calls throw std::logic_error.
class GUI {
 public:
  static GUISkin& skin();
  static bool Button(Rect rect, const std::string& text);
  static bool Button(Rect rect, const std::string& text, const GUIStyle& style);
  static void Label(Rect rect, const std::string& text);
  static void Label(Rect rect, const std::string& text, const GUIStyle& style);
  static void Box(Rect rect, const std::string& text);
  static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect);
  static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect,
                                 const GUIStyle& horizontalScrollbar, const GUIStyle& verticalScrollbar);
  static void EndScrollView();

 private:
  static ImmediateGui& Active();
};

}  // namespace engine
