/*
 * Turns text such as "<Gamepad>/dpad/up" into a ControlPath and reads that control from an Input
 * as 0 or 1. Parsing takes the layout name between the angle brackets first, then looks up the
 * rest among that layout's controls. TryParseControlPath answers a failure with an empty result;
 * ParseControlPath uses it and, on failure, examines the text again to throw a message with the
 * reason.
 */
#include "engine/input/control_path.h"

#include <array>
#include <cctype>
#include <stdexcept>

namespace engine {

namespace {

// The order must match DeviceLayout, because positions here are cast to that enum and back.
constexpr std::array<const char*, 6> kLayouts = {"Keyboard", "Mouse", "Gamepad", "Touchscreen", "Joystick",
                                                 "XRController"};

// Ignores case. Equal sizes are checked first so that b[i] stays in range, and the casts matter
// because tolower is undefined for negative char values.
bool Same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::optional<ControlPath> ParseControl(DeviceLayout device, std::string_view control) {
  ControlPath p;
  p.device = device;
  switch (device) {
    case DeviceLayout::Keyboard:
      if (auto key = KeyCodeFromName(control)) {
        p.kind = ControlPath::Kind::Key;
        p.key = *key;
        return p;
      }
      return std::nullopt;
    case DeviceLayout::Gamepad: {
      // A copy, since the slash form is rewritten before the lookup: "DPAD/Up" becomes "dpadUp". A
      // bare "dpad/" has five characters and is looked up unchanged.
      std::string name(control);
      // "dpad/up" is the d-pad's "up" button: dpadUp.
      if (name.size() > 5 && Same(name.substr(0, 5), "dpad/")) name = "dpad" + name.substr(5);
      if (auto button = GamepadButtonFromName(name)) {
        p.kind = ControlPath::Kind::GamepadButton;
        p.button = *button;
        return p;
      }
      return std::nullopt;
    }
    case DeviceLayout::Mouse:
      if (!Same(control, "leftButton")) return std::nullopt;
      p.kind = ControlPath::Kind::MouseLeftButton;
      return p;
    case DeviceLayout::Touchscreen:
      if (!Same(control, "press") && !Same(control, "primaryTouch/press")) return std::nullopt;
      p.kind = ControlPath::Kind::TouchPress;
      return p;
    // These layouts are known but have no controls here, so ParseControlPath blames the control,
    // not the layout.
    case DeviceLayout::Joystick:
    case DeviceLayout::XRController:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

// Accepts the name with or without brackets. Unlike Same, the comparison is case-sensitive, so
// "mouse" is not found.
std::optional<DeviceLayout> DeviceLayoutFromName(std::string_view name) {
  if (name.size() >= 2 && name.front() == '<' && name.back() == '>') name = name.substr(1, name.size() - 2);
  for (size_t i = 0; i < kLayouts.size(); ++i)
    if (name == kLayouts[i]) return static_cast<DeviceLayout>(i);
  return std::nullopt;
}

std::string DeviceLayoutName(DeviceLayout layout) { return kLayouts[static_cast<size_t>(layout)]; }

std::optional<ControlPath> TryParseControlPath(const std::string& path) {
  if (path.size() < 3 || path[0] != '<') return std::nullopt;
  size_t close = path.find('>');
  // The size test rejects an empty control and keeps path[close + 1] in range: in "<Mouse>/" close
  // is 6, and 6 + 2 reaches the size of 8.
  if (close == std::string::npos || close + 2 >= path.size() || path[close + 1] != '/') return std::nullopt;
  auto device = DeviceLayoutFromName(std::string_view(path).substr(1, close - 1));
  if (!device) return std::nullopt;
  return ParseControl(*device, std::string_view(path).substr(close + 2));
}

ControlPath ParseControlPath(const std::string& path) {
  if (auto p = TryParseControlPath(path)) return *p;
  size_t close = path.find('>');
  bool layoutKnown = path.size() > 1 && path[0] == '<' && close != std::string::npos &&
                     DeviceLayoutFromName(std::string_view(path).substr(1, close - 1)).has_value();
  // The shape is checked first because the messages after it cut the layout name out using close.
  if (path.empty() || path[0] != '<' || close == std::string::npos)
    throw std::invalid_argument("unknown control path \"" + path + "\": expected <Layout>/control");
  if (!layoutKnown)
    throw std::invalid_argument("unknown control path \"" + path + "\": no device layout \"" +
                                path.substr(1, close - 1) + "\"");
  throw std::invalid_argument("unknown control path \"" + path + "\": no such control on the " +
                              path.substr(1, close - 1));
}

float ReadControl(const Input& input, const ControlPath& control) {
  switch (control.kind) {
    case ControlPath::Kind::Key:
      return input.GetKey(control.key) ? 1.0f : 0.0f;
    case ControlPath::Kind::GamepadButton:
      return input.GetButton(control.button) ? 1.0f : 0.0f;
    case ControlPath::Kind::MouseLeftButton:
      // Read from the touches: it is 1 while any touch is listed, whatever its phase, whereas
      // TouchPress already gives 0 once the first touch has ended or been cancelled.
      return input.touchCount() > 0 ? 1.0f : 0.0f;
    case ControlPath::Kind::TouchPress: {
      // Must come before GetTouch(0), which needs at least one touch.
      if (input.touchCount() == 0) return 0.0f;
      TouchPhase phase = input.GetTouch(0).phase;
      return phase != TouchPhase::Ended && phase != TouchPhase::Canceled ? 1.0f : 0.0f;
    }
  }
  return 0.0f;
}

}  // namespace engine
