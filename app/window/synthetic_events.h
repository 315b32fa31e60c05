// Synthetic SDL events for tests that drive the desktop window as a user would: pushed onto SDL's
// queue (from WindowOptions::frameHook), they reach the window exactly like real input.
#pragma once

#include <SDL.h>

namespace torv::testing {

inline void PushKey(Uint32 type, SDL_Keycode key) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.sym = key;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  SDL_PushEvent(&e);
}

// A mouse button going down or up over the middle of the window.
inline void PushButtonAtCentre(Uint8 button, bool down) {
  int w = 0, h = 0;
  SDL_GetWindowSize(SDL_GL_GetCurrentWindow(), &w, &h);
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button;
  e.button.x = w / 2;
  e.button.y = h / 2;
  SDL_PushEvent(&e);
}

}  // namespace torv::testing
