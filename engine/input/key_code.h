// Keyboard keys and gamepad buttons, with the text names scripts and bindings use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

enum class KeyCode {
  None,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
  Space, Return, Escape, Tab, Backspace, Delete,
  UpArrow, DownArrow, LeftArrow, RightArrow,
  LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Count
};

enum class GamepadButton {
  South, East, West, North,
  LeftShoulder, RightShoulder, Start, Select,
  DpadUp, DpadDown, DpadLeft, DpadRight,
  LeftStick, RightStick,
  Count
};

// "B", "UpArrow", "Space", "F1", "0".."9" (case-insensitive); nullopt for an unknown name.
std::optional<KeyCode> KeyCodeFromName(std::string_view name);
std::string KeyCodeName(KeyCode key);
// "buttonSouth", "buttonEast", "start", "dpadUp", ... (case-insensitive).
std::optional<GamepadButton> GamepadButtonFromName(std::string_view name);

}  // namespace engine
