// Synthetic SDL events for tests that drive the desktop window as a user would: pushed onto SDL's
// queue (from WindowOptions::frameHook), they reach the window exactly like real input. Mouse
// positions are window coordinates.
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

// The size of the window under test, in window coordinates.
inline SDL_Point WindowSize() {
  SDL_Point size{0, 0};
  SDL_GetWindowSize(SDL_GL_GetCurrentWindow(), &size.x, &size.y);
  return size;
}

// A mouse button going down or up at (x, y).
inline void PushButton(Uint8 button, bool down, int x, int y) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  SDL_PushEvent(&e);
}

// A mouse button going down or up over the middle of the window.
inline void PushButtonAtCentre(Uint8 button, bool down) {
  const SDL_Point size = WindowSize();
  PushButton(button, down, size.x / 2, size.y / 2);
}

// The mouse moving to (x, y) with the buttons of `heldButtons` (an SDL_BUTTON mask) held.
inline void PushMotion(int x, int y, Uint32 heldButtons = 0) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  e.motion.state = heldButtons;
  SDL_PushEvent(&e);
}

}  // namespace torv::testing
