// Turns the window's SDL events into the devices' input.
//
//   mouse (left button)   touch 0 on the device under the pointer; a drag keeps feeding that
//                         device (clamped to its screen) until the button is released
//   Ctrl + click          adds a finger (1, 2, ...) at the click; it follows the pointer while the
//                         button is held and then stays down until Ctrl is released, so several
//                         Ctrl-clicks make a multi-finger touch
//   F5 (held)             five fingers on the focused device: the return gesture
//   Tab / Shift+Tab       focus the next / previous device (a click also focuses)
//   F1, F2, F3            window commands: help overlay, side panel, debug overlay
//   F12, Shift+F12        screenshot of the whole window, of the focused device
//   Escape, Ctrl+Q        quit
//   other keys, text      to the focused device
//   mouse wheel           scrolls the device under the pointer
//   controller buttons    to the focused device
//   mouse, no button held the hover pointer of the phone under it (PointerHover)
// Losing the window's focus lifts every finger and releases every key the window holds. The
// window draws a marker at every finger it holds down (HeldFingers).
#pragma once

#include <SDL_events.h>

#include <optional>
#include <span>
#include <vector>

#include "app/window/device_layout.h"
#include "engine/input/input.h"

namespace torv {

enum class WindowCommand { None, ToggleHelp, TogglePanel, ToggleDebugOverlay, Screenshot, ScreenshotFocused, Quit };

// Every control of the window, for the help overlay and `torv window --help`.
struct WindowControl {
  const char* input;
  const char* effect;
};
std::span<const WindowControl> WindowControls();

// A finger the window holds down on a device: the mouse's, a Ctrl+click pinned one or one of F5's.
struct HeldFinger {
  int device;
  int id;
  engine::Vector2 position;  // the device's logical pixels, top-left origin
};

// Where the mouse hovers: the phone under it and the point of its screen, while the pointer is in
// the window and no mouse button is held. Touch screens have no hover, so mouse events that SDL
// makes from touches end it. It sees every mouse event, before anything consumes it.
class PointerHover {
 public:
  void Track(const SDL_Event& event, float pixelRatio);
  std::optional<DeviceHit> Hit(const DeviceLayout& layout) const;

 private:
  engine::Vector2 _pointer;
  bool _inside = false;
  Uint32 _buttons = 0;
};

class WindowInput {
 public:
  static constexpr int kFiveFingerBase = 20;
  static constexpr float kWheelPixels = 40.0f;

  // Drawable pixels per SDL window coordinate (above 1 on HiDPI displays).
  void pixelRatio(float ratio) { _ratio = ratio > 0.0f ? ratio : 1.0f; }
  int focused() const { return _focused; }
  void focused(int device) { _focused = device; }
  // The device under the last pointer position, else the focused one.
  int DeviceForPointer(const DeviceLayout& layout) const;

  WindowCommand Handle(const SDL_Event& event, const DeviceLayout& layout, std::span<engine::Input* const> devices);
  void ReleaseAll(std::span<engine::Input* const> devices);
  // Calls `f(const HeldFinger&)` for every finger held down: the mouse's while its button is
  // held, the pinned ones, the five of F5.
  template <typename F>
  void HeldFingers(F&& f) const {
    if (_dragging) f(_drag);
    for (const HeldFinger& finger : _pinned) f(finger);
    for (const HeldFinger& finger : _five) f(finger);
  }

 private:
  WindowCommand HandleKey(const SDL_KeyboardEvent& key, bool down, std::span<engine::Input* const> devices);
  void PointerDown(engine::Vector2 window, const DeviceLayout& layout, std::span<engine::Input* const> devices);
  void PointerUp(std::span<engine::Input* const> devices);
  void LiftPinned(std::span<engine::Input* const> devices);
  void FiveFingers(bool down, std::span<engine::Input* const> devices);
  int FreeFinger(int device) const;

  float _ratio = 1.0f;
  int _focused = 0;
  bool _ctrl = false;
  bool _shift = false;
  engine::Vector2 _pointer{-1.0f, -1.0f};
  bool _dragging = false;
  HeldFinger _drag{-1, -1, {}};
  std::vector<HeldFinger> _pinned;
  std::vector<HeldFinger> _five;
  std::vector<std::pair<int, engine::KeyCode>> _heldKeys;
};

}  // namespace torv
