/*
 * Converts between enum values and their text names through two tables indexed by enum value.
 * Lookup by name scans a table ignoring case and casts the matching index back to the enum, so
 * table order and enum order must agree.
 */
#include "engine/input/key_code.h"

#include <array>
#include <cctype>

namespace engine {

namespace {

// Entries must follow the order of KeyCode. Too many fail to compile, but too few leave null
// pointers at the end, which the lookup would then read as strings.
constexpr std::array<const char*, static_cast<size_t>(KeyCode::Count)> kKeyNames = {
    "None", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T",
    "U", "V", "W", "X", "Y", "Z", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "Space", "Return", "Escape",
    "Tab", "Backspace", "Delete", "UpArrow", "DownArrow", "LeftArrow", "RightArrow", "LeftShift", "RightShift",
    "LeftControl", "RightControl", "LeftAlt", "RightAlt", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9",
    "F10", "F11", "F12"};

constexpr std::array<const char*, static_cast<size_t>(GamepadButton::Count)> kButtonNames = {
    "buttonSouth", "buttonEast", "buttonWest", "buttonNorth", "leftShoulder", "rightShoulder", "start", "select",
    "dpadUp", "dpadDown", "dpadLeft", "dpadRight", "leftStickPress", "rightStickPress"};

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // Besides being quick, the length check keeps b[i] in range below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

std::optional<KeyCode> KeyCodeFromName(std::string_view name) {
  // Starts at 1 so that "None" is not accepted as a key and yields nullopt.
  for (size_t i = 1; i < kKeyNames.size(); ++i)
    if (EqualsIgnoreCase(name, kKeyNames[i])) return static_cast<KeyCode>(i);
  // Aliases work in one direction only: "Enter" gives Return, whose name comes back as "Return".
  if (EqualsIgnoreCase(name, "Enter")) return KeyCode::Return;
  if (EqualsIgnoreCase(name, "Up")) return KeyCode::UpArrow;
  if (EqualsIgnoreCase(name, "Down")) return KeyCode::DownArrow;
  if (EqualsIgnoreCase(name, "Left")) return KeyCode::LeftArrow;
  if (EqualsIgnoreCase(name, "Right")) return KeyCode::RightArrow;
  return std::nullopt;
}

std::string KeyCodeName(KeyCode key) {
  auto i = static_cast<size_t>(key);
  // Count or any value beyond the table falls back to "None" instead of indexing past the end.
  return i < kKeyNames.size() ? kKeyNames[i] : "None";
}

std::optional<GamepadButton> GamepadButtonFromName(std::string_view name) {
  // Starts at 0, unlike the key lookup, because index 0 is a real button. The whole string is
  // compared, so "dpadUp" matches but "dpad/up" does not.
  for (size_t i = 0; i < kButtonNames.size(); ++i)
    if (EqualsIgnoreCase(name, kButtonNames[i])) return static_cast<GamepadButton>(i);
  return std::nullopt;
}

}  // namespace engine
