// SDL's keys and game-controller buttons in the engine's names. Keys follow the keyboard layout
// (SDL key codes, not scan codes); controller buttons follow SDL's positional naming, so
// "buttonEast" is the right face button whatever its label.
#pragma once

#include <SDL_gamecontroller.h>
#include <SDL_keycode.h>

#include <optional>

#include "engine/input/key_code.h"

namespace torv {

std::optional<engine::KeyCode> KeyFromSdl(SDL_Keycode key);
std::optional<engine::GamepadButton> ButtonFromSdl(int controllerButton);

}  // namespace torv
