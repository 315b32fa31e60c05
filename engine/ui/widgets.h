// The retained UI widgets: Text, Image, RawImage, Button, Toggle, Slider, InputField and
// VerticalLayoutGroup. Each is a component on its own object; labels of buttons and toggles are
// Text widgets on child objects. Events fire on the main thread from the UI system's event step.
// Clickable widgets draw their SelectionState: a hover look under the window's mouse, a pressed
// look while a finger that began on them is down on them.
#pragma once

#include <string>

#include "engine/core/event.h"
#include "engine/render/texture.h"
#include "engine/ui/ui_element.h"

namespace engine {

class Text : public Behaviour<Text, UIElement> {
 public:
  Text() { raycastTarget = false; }
  std::string text;
  int fontSize = 32;
  Color color = Color::white();
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool wordWrap = true;

  void Draw(UIDrawList& list) const override;
  std::string DisplayText() const override { return text; }
  // 1.25 × the font size per line: per line as drawn when the text wraps (the UI font measures
  // it at the element's width), else per line of text.
  float PreferredHeight() const override;

 private:
  struct Measured {
    std::string text;
    float width = -1.0f;
    int fontSize = 0;
    int lines = 1;
  };
  mutable Measured _measured;  // the last wrap measurement, reused while nothing changed
};

class Image : public Behaviour<Image, UIElement> {
 public:
  Color color = Color::white();
  void Draw(UIDrawList& list) const override;
};

class RawImage : public Behaviour<RawImage, UIElement> {
 public:
  TexturePtr texture;
  Color color = Color::white();
  void Draw(UIDrawList& list) const override;
};

// Colours of a clickable widget's background.
struct SelectableColors {
  Color normal{0.22f, 0.24f, 0.28f, 0.92f};
  Color highlighted{0.30f, 0.34f, 0.42f, 0.95f};
  Color pressed{0.40f, 0.45f, 0.55f, 0.97f};
  Color disabled{0.22f, 0.22f, 0.22f, 0.5f};
};

class Button : public Behaviour<Button, UIElement> {
 public:
  bool interactable = true;
  SelectableColors colors;
  Event<> onClick;

  Button() = default;
  bool IsSelectable() const override { return interactable; }
  void OnClick(Vector2) override;
  void Draw(UIDrawList& list) const override;
  std::string DisplayText() const override;
  // The Text on this object or its children, or nullptr.
  Text* label() const;
};

class Toggle : public Behaviour<Toggle, UIElement> {
 public:
  bool interactable = true;
  Event<bool> onValueChanged;

  Toggle() = default;
  bool isOn() const { return _isOn; }
  // Sets the state, notifying listeners when it changes.
  void isOn(bool value);
  void SetIsOnWithoutNotify(bool value) { _isOn = value; }
  bool IsSelectable() const override { return interactable; }
  void OnClick(Vector2) override { isOn(!_isOn); }
  void Draw(UIDrawList& list) const override;
  std::string DisplayText() const override;

 private:
  bool _isOn = false;
};

class Slider : public Behaviour<Slider, UIElement> {
 public:
  // Handle: a thin track with a handle at the value. Bar: the whole rectangle is the track,
  // filled from the minimum up to the value in fillColor, without a handle (a progress bar).
  enum class Look { Handle, Bar };

  bool interactable = true;
  float minValue = 0.0f;
  float maxValue = 1.0f;
  bool wholeNumbers = false;
  Look look = Look::Handle;
  Color fillColor{0.25f, 0.8f, 0.45f, 0.95f};
  Event<float> onValueChanged;

  Slider() = default;
  float value() const { return _value; }
  // Clamps (and rounds for whole numbers), notifying listeners when the value changes.
  void value(float v);
  bool IsSelectable() const override { return interactable; }
  void OnPointerDown(Vector2 p) override { SetFromPointer(p); }
  void OnDrag(Vector2 p) override { SetFromPointer(p); }
  bool HandlesDrag() const override { return true; }
  void Draw(UIDrawList& list) const override;

 private:
  void SetFromPointer(Vector2 p);
  float _value = 0.0f;
};

class InputField : public Behaviour<InputField, UIElement> {
 public:
  bool interactable = true;
  int fontSize = 32;
  int characterLimit = 0;  // 0: no limit
  std::string placeholder;
  Color textColor = Color::white();
  Event<const std::string&> onValueChanged;
  Event<const std::string&> onEndEdit;

  InputField() = default;
  const std::string& text() const { return _text; }
  // Replaces the text, notifying value-changed listeners when it changes.
  void text(const std::string& value);
  bool isFocused() const { return _focused; }
  void ActivateInputField() { _focused = interactable; }
  // Leaves editing and notifies end-of-edit listeners.
  void DeactivateInputField();
  // Typed text and editing keys while focused; called by the UI system.
  void TypeText(const std::string& utf8);
  void Backspace();

  bool IsSelectable() const override { return interactable; }
  void OnClick(Vector2) override { ActivateInputField(); }
  void Draw(UIDrawList& list) const override;
  std::string DisplayText() const override { return _text; }

 private:
  std::string _text;
  Transient<bool> _focused;  // editing is run-time: a copy starts unfocused
};

class VerticalLayoutGroup : public Behaviour<VerticalLayoutGroup, UIElement> {
 public:
  VerticalLayoutGroup() { raycastTarget = false; }
  float spacing = 0.0f;
  float padding = 0.0f;
  // Give each child its preferred height (a text its lines) instead of its own rect height.
  bool childControlHeight = false;
  // Stacks the active child elements top to bottom in child order, each as wide as the group.
  // Returns the height the children take.
  float LayoutChildren();
};

}  // namespace engine
