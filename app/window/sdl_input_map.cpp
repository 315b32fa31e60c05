/*
 * Translates SDL key codes and controller buttons into the engine's enums. Both functions are
 * stateless lookups that return an empty optional for input with no counterpart, so callers must
 * check the result before using it. Letters, digits and function keys are mapped by offset, the
 * rest case by case.
 */
#include "app/window/sdl_input_map.h"

namespace torv {

using engine::GamepadButton;
using engine::KeyCode;

std::optional<KeyCode> KeyFromSdl(SDL_Keycode key) {
  // The offset carries over only while both enums keep these runs consecutive: SDLK_c is SDLK_a +
  // 2 and becomes KeyCode::A + 2. Reordering KeyCode's letters, digits or function keys would
  // silently map keys wrongly.
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (key - SDLK_a));
  // Only the digits of the main block match; SDL gives the keypad digits codes of their own, which
  // end up in the default case.
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (key - SDLK_0));
  if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (key - SDLK_F1));
  switch (key) {
    case SDLK_SPACE:
      return KeyCode::Space;
    case SDLK_RETURN:
    // Both Enter keys give the same code, so the engine cannot tell them apart, whereas left and
    // right modifiers stay distinct below.
    case SDLK_KP_ENTER:
      return KeyCode::Return;
    case SDLK_ESCAPE:
      return KeyCode::Escape;
    case SDLK_TAB:
      return KeyCode::Tab;
    case SDLK_BACKSPACE:
      return KeyCode::Backspace;
    case SDLK_DELETE:
      return KeyCode::Delete;
    case SDLK_UP:
      return KeyCode::UpArrow;
    case SDLK_DOWN:
      return KeyCode::DownArrow;
    case SDLK_LEFT:
      return KeyCode::LeftArrow;
    case SDLK_RIGHT:
      return KeyCode::RightArrow;
    case SDLK_LSHIFT:
      return KeyCode::LeftShift;
    case SDLK_RSHIFT:
      return KeyCode::RightShift;
    case SDLK_LCTRL:
      return KeyCode::LeftControl;
    case SDLK_RCTRL:
      return KeyCode::RightControl;
    case SDLK_LALT:
      return KeyCode::LeftAlt;
    case SDLK_RALT:
      return KeyCode::RightAlt;
    default:
      return std::nullopt;
  }
}

// Takes a plain int, so any value may arrive, including SDL's invalid button of -1, which falls to
// the default case. The face buttons go by place: A is South, B East, X West and Y North.
std::optional<GamepadButton> ButtonFromSdl(int controllerButton) {
  switch (controllerButton) {
    case SDL_CONTROLLER_BUTTON_A:
      return GamepadButton::South;
    case SDL_CONTROLLER_BUTTON_B:
      return GamepadButton::East;
    case SDL_CONTROLLER_BUTTON_X:
      return GamepadButton::West;
    case SDL_CONTROLLER_BUTTON_Y:
      return GamepadButton::North;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return GamepadButton::LeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return GamepadButton::RightShoulder;
    case SDL_CONTROLLER_BUTTON_START:
      return GamepadButton::Start;
    case SDL_CONTROLLER_BUTTON_BACK:
      return GamepadButton::Select;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return GamepadButton::DpadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return GamepadButton::DpadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return GamepadButton::DpadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return GamepadButton::DpadRight;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
      return GamepadButton::LeftStick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
      return GamepadButton::RightStick;
    // The guide button ends here, for one. Triggers do not pass through this function, as SDL
    // reports them as axes.
    default:
      return std::nullopt;
  }
}

}  // namespace torv
