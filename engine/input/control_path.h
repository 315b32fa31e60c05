// Control paths: the names input actions bind to, such as "<Keyboard>/upArrow",
// "<Gamepad>/buttonEast", "<Gamepad>/dpad/left", "<Mouse>/leftButton" and "<Touchscreen>/press".
// A path is "<Layout>/control"; a bare "<Layout>" names a device (as control schemes list them).
//
//   ControlPath p = ParseControlPath("<Keyboard>/space");   // throws for an unknown path
//   float v = ReadControl(input, p);                         // 1 while held, else 0
//
// Device layouts: Keyboard, Mouse, Gamepad, Touchscreen, Joystick, XRController. Keyboard
// controls are the key names of key_code.h ("a", "space", "upArrow", "enter", "leftShift", ...);
// gamepad controls are its button names ("buttonSouth", "start", "dpad/up", "leftStickPress",
// ...); the mouse has "leftButton" (the window's pointer, which is touch 0) and the touchscreen
// "press" and "primaryTouch/press". Joystick and XR controllers can be required by schemes but
// have no bindable controls here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/input/input.h"

namespace engine {

enum class DeviceLayout { Keyboard, Mouse, Gamepad, Touchscreen, Joystick, XRController };

struct ControlPath {
  enum class Kind { Key, GamepadButton, MouseLeftButton, TouchPress };
  DeviceLayout device = DeviceLayout::Keyboard;
  Kind kind = Kind::Key;
  KeyCode key = KeyCode::None;
  GamepadButton button = GamepadButton::South;
};

// "Keyboard" (or "<Keyboard>") → the layout; nullopt for a layout no device has.
std::optional<DeviceLayout> DeviceLayoutFromName(std::string_view name);
std::string DeviceLayoutName(DeviceLayout layout);

// The control a path names. Throws std::invalid_argument naming the path when the layout or the
// control is unknown (layout names are case-sensitive as written in definitions; control names
// are not).
ControlPath ParseControlPath(const std::string& path);
// Nullopt instead of an exception.
std::optional<ControlPath> TryParseControlPath(const std::string& path);

// Actuation of the control on this frame's input: 1 while pressed, else 0.
float ReadControl(const Input& input, const ControlPath& control);

}  // namespace engine
