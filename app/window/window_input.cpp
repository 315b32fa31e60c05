/*
 * Translates SDL events into touches, scrolls, keys and text queued on the simulated devices, and
 * into commands returned to the window. Handle is the entry point: it scales pointer positions to
 * drawable pixels, lets DeviceLayout find the device under them, and passes keys to HandleKey.
 * Each finger or key put down is recorded with its device, so its release reaches that device even
 * after the focus has moved. ReleaseAll empties those records when the window loses focus.
 * PointerHover keeps its own pointer and button state, apart from WindowInput, and reports a
 * device only while no button is held.
 */
#include "app/window/window_input.h"

#include <algorithm>

#include "app/window/sdl_input_map.h"

namespace torv {

using engine::Input;
using engine::KeyCode;
using engine::Vector2;

// The span refers to a static array, so it stays valid after the return. The rows are only text:
// editing one does not change how a key is handled below.
std::span<const WindowControl> WindowControls() {
  // One rule for every phone: keys go to the focused phone (outlined), and any click focuses the
  // phone under the mouse before it touches or flies it.
  static const WindowControl kControls[] = {
      {"left mouse button", "finger 0 on the phone under the mouse (taps, drags); focuses it"},
      {"Ctrl + click", "another finger that stays down until Ctrl is released"},
      {"F5 held", "five fingers on the focused phone: the return gesture"},
      {"(fingers held down)", "each shows as a numbered ring on its phone"},
      {"mouse over a phone, no button", "hover: the button under the mouse lights up (never clicks)"},
      {"mouse wheel", "scroll the list or log under the mouse"},
      {"right mouse button held + mouse", "look around with the camera of the phone under the mouse"},
      {"W A S D, Q E, Shift (right button held)", "move that camera forward, left, back, right, down, up; faster"},
      {"Home", "put the focused phone's camera back at the scene's start"},
      {"F4", "next room (`torv envs`): every phone's scene starts again there"},
      {"F", "lay the focused phone flat (screen up) or stand it up again"},
      {"Tab, Shift+Tab", "focus the next, previous phone"},
      {"other keys (arrows, B, ...)", "go to the focused phone; typing goes to its text field"},
      {"F1", "this help"},
      {"F2", "side panel: the scene's guide, what to do now, the phone's log"},
      {"F3", "debug overlay (paths, spatial tree, shapes)"},
      {"F12, Shift+F12", "screenshot of the whole window, of the focused phone"},
      {"Escape, Ctrl+Q", "quit"},
  };
  return kControls;
}

void PointerHover::Track(const SDL_Event& event, float pixelRatio) {
  switch (event.type) {
    case SDL_MOUSEMOTION:
      // Mouse events that SDL makes from touches carry this id; they do not count as a hovering
      // mouse.
      _inside = event.motion.which != SDL_TOUCH_MOUSEID;
      // A motion event carries the full button mask, so it replaces the tracked one and corrects
      // any press or release that was missed.
      _buttons = event.motion.state;
      _pointer = Vector2(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)) * pixelRatio;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      _inside = event.button.which != SDL_TOUCH_MOUSEID;
      if (event.type == SDL_MOUSEBUTTONDOWN)
        _buttons |= SDL_BUTTON(event.button.button);
      else
        _buttons &= ~SDL_BUTTON(event.button.button);
      _pointer = Vector2(static_cast<float>(event.button.x), static_cast<float>(event.button.y)) * pixelRatio;
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_LEAVE) _inside = false;
      // The release may go to another window, and a bit left set would keep Hit empty until the
      // next motion event.
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) _buttons = 0;
      break;
    default:
      break;
  }
}

std::optional<DeviceHit> PointerHover::Hit(const DeviceLayout& layout) const {
  if (!_inside || _buttons != 0) return std::nullopt;
  return layout.Hit(_pointer);
}

// Over a gap or outside the phones, the focused device is used instead.
int WindowInput::DeviceForPointer(const DeviceLayout& layout) const {
  auto hit = layout.Hit(_pointer);
  return hit ? hit->device : _focused;
}

WindowCommand WindowInput::Handle(const SDL_Event& event, const DeviceLayout& layout, std::span<Input* const> devices) {
  if (devices.empty()) return WindowCommand::None;
  // The empty check must come first, since clamp needs an upper bound no lower than 0. After this
  // line _focused is a valid index, which the cases below and HandleKey rely on.
  _focused = std::clamp(_focused, 0, static_cast<int>(devices.size()) - 1);
  switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
      _pointer = Vector2(static_cast<float>(event.button.x), static_cast<float>(event.button.y)) * _ratio;
      if (event.button.button == SDL_BUTTON_LEFT) PointerDown(_pointer, layout, devices);
      break;
    case SDL_MOUSEMOTION:
      _pointer = Vector2(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)) * _ratio;
      if (_dragging && _drag.device < layout.count()) {
        // The drag stays with the device it began on, and ToDevice holds the point on that screen
        // when the mouse leaves it. The position is stored because PointerUp lifts the finger
        // there, not at the place given by the button event.
        _drag.position = layout.ToDevice(_drag.device, _pointer);
        devices[static_cast<size_t>(_drag.device)]->QueueTouchMove(_drag.id, _drag.position);
      }
      break;
    case SDL_MOUSEBUTTONUP:
      if (event.button.button == SDL_BUTTON_LEFT) PointerUp(devices);
      break;
    case SDL_MOUSEWHEEL: {
      // SDL negates the wheel values when the direction is flipped; this undoes it, so both
      // settings scroll the same way.
      float sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      Vector2 delta{event.wheel.preciseX * sign * kWheelPixels, event.wheel.preciseY * sign * kWheelPixels};
      int device = DeviceForPointer(layout);
      // The hit comes from the layout, whose count is not tied to the size of the devices span,
      // hence the check.
      if (device < static_cast<int>(devices.size())) devices[static_cast<size_t>(device)]->QueueScroll(delta);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return HandleKey(event.key, event.type == SDL_KEYDOWN, devices);
    case SDL_TEXTINPUT:
      devices[static_cast<size_t>(_focused)]->QueueText(event.text.text);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      if (auto b = ButtonFromSdl(event.cbutton.button))
        devices[static_cast<size_t>(_focused)]->QueueButton(*b, event.type == SDL_CONTROLLERBUTTONDOWN);
      break;
    case SDL_WINDOWEVENT:
      // Key and button releases may not arrive once the focus is elsewhere, so everything still
      // held is let go now.
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ReleaseAll(devices);
      break;
    default:
      break;
  }
  return WindowCommand::None;
}

WindowCommand WindowInput::HandleKey(const SDL_KeyboardEvent& key, bool down, std::span<Input* const> devices) {
  const SDL_Keycode sym = key.keysym.sym;
  if (sym == SDLK_LCTRL || sym == SDLK_RCTRL) {
    _ctrl = down;
    // Letting go of Ctrl ends the fingers pinned by earlier Ctrl clicks; one still being dragged
    // stays down until its button is released.
    if (!down) LiftPinned(devices);
  }
  if (sym == SDLK_LSHIFT || sym == SDLK_RSHIFT) _shift = down;
  // Auto-repeat would otherwise cycle the focus, flip the toggles again and add the same held key
  // to _heldKeys many times.
  if (key.repeat != 0) return WindowCommand::None;
  const int count = static_cast<int>(devices.size());
  switch (sym) {
    case SDLK_TAB:
      // Adding count - 1 steps back without a negative remainder: with 3 devices and focus 0,
      // Shift+Tab gives 2 % 3 = 2.
      if (down) _focused = (_focused + (_shift ? count - 1 : 1)) % count;
      return WindowCommand::None;
    case SDLK_F1:
      return down ? WindowCommand::ToggleHelp : WindowCommand::None;
    case SDLK_F2:
      return down ? WindowCommand::TogglePanel : WindowCommand::None;
    case SDLK_F3:
      return down ? WindowCommand::ToggleDebugOverlay : WindowCommand::None;
    case SDLK_F12:
      if (!down) return WindowCommand::None;
      return _shift ? WindowCommand::ScreenshotFocused : WindowCommand::Screenshot;
    case SDLK_ESCAPE:
      return down ? WindowCommand::Quit : WindowCommand::None;
    case SDLK_q:
      // With Ctrl held, neither the press nor the release of Q reaches a device; without it, Q
      // goes on as an ordinary key.
      if (_ctrl) return down ? WindowCommand::Quit : WindowCommand::None;
      break;
    case SDLK_F5:
      FiveFingers(down, devices);
      return WindowCommand::None;
    default:
      break;
  }
  auto code = KeyFromSdl(sym);
  if (!code) return WindowCommand::None;
  if (down) {
    devices[static_cast<size_t>(_focused)]->QueueKey(*code, true);
    _heldKeys.emplace_back(_focused, *code);
  } else {
    // A key goes up on the device it went down on, even if the focus moved meanwhile.
    auto it = std::find_if(_heldKeys.begin(), _heldKeys.end(), [&](const auto& k) { return k.second == *code; });
    // If A goes down on device 0 and Tab moves the focus to 1, A is released on 0. A key with no
    // record, such as one ReleaseAll already let go, falls back to the focused device.
    int device = it != _heldKeys.end() ? it->first : _focused;
    if (it != _heldKeys.end()) _heldKeys.erase(it);
    devices[static_cast<size_t>(device)]->QueueKey(*code, false);
  }
  return WindowCommand::None;
}

// Id 0 belongs to the plain click and ids from kFiveFingerBase up to FiveFingers, so Ctrl clicks
// share the range between. Ids are counted per device, and -1 means none is free.
int WindowInput::FreeFinger(int device) const {
  for (int id = 1; id < kFiveFingerBase; ++id) {
    bool used = (_dragging && _drag.device == device && _drag.id == id) ||
                std::any_of(_pinned.begin(), _pinned.end(),
                            [&](const HeldFinger& f) { return f.device == device && f.id == id; });
    if (!used) return id;
  }
  return -1;
}

void WindowInput::PointerDown(Vector2 window, const DeviceLayout& layout, std::span<Input* const> devices) {
  // One drag at a time: a second press must not overwrite _drag, or the first finger would never
  // be lifted.
  if (_dragging) return;
  auto hit = layout.Hit(window);
  if (!hit || hit->device >= static_cast<int>(devices.size())) return;
  _focused = hit->device;
  int id = _ctrl ? FreeFinger(hit->device) : 0;
  if (id < 0) return;
  _drag = {hit->device, id, hit->point};
  _dragging = true;
  devices[static_cast<size_t>(hit->device)]->QueueTouchDown(id, hit->point);
}

void WindowInput::PointerUp(std::span<Input* const> devices) {
  if (!_dragging) return;
  _dragging = false;
  // With Ctrl still held, the finger moves to _pinned and no touch-up is queued. If Ctrl was
  // released during the drag, it lifts like a plain click.
  if (_drag.id != 0 && _ctrl) {
    _pinned.push_back(_drag);
    return;
  }
  devices[static_cast<size_t>(_drag.device)]->QueueTouchUp(_drag.id, _drag.position);
}

void WindowInput::LiftPinned(std::span<Input* const> devices) {
  for (const HeldFinger& f : _pinned)
    if (f.device < static_cast<int>(devices.size()))
      devices[static_cast<size_t>(f.device)]->QueueTouchUp(f.id, f.position);
  _pinned.clear();
}

void WindowInput::FiveFingers(bool down, std::span<Input* const> devices) {
  // The gesture starts only when no earlier one is held, so its ids are not put down twice.
  if (down && _five.empty()) {
    Input& input = *devices[static_cast<size_t>(_focused)];
    const float w = static_cast<float>(input.screen().width), h = static_cast<float>(input.screen().height);
    // An open hand around the screen centre.
    const Vector2 offsets[5] = {{-0.3f, 0.05f}, {-0.15f, -0.12f}, {0.0f, -0.16f}, {0.15f, -0.12f}, {0.28f, 0.06f}};
    for (int i = 0; i < 5; ++i) {
      // Offsets are fractions of the screen measured from its centre: on a 400 × 800 screen the
      // first finger lands at (400 × 0.2, 800 × 0.55) = (80, 440).
      HeldFinger f{_focused, kFiveFingerBase + i, {w * (0.5f + offsets[i].x), h * (0.5f + offsets[i].y)}};
      input.QueueTouchDown(f.id, f.position);
      _five.push_back(f);
    }
  } else if (!down) {
    // Uses the device stored with each finger, because Tab may have moved the focus while F5 was
    // held.
    for (const HeldFinger& f : _five) devices[static_cast<size_t>(f.device)]->QueueTouchUp(f.id, f.position);
    _five.clear();
  }
}

void WindowInput::ReleaseAll(std::span<Input* const> devices) {
  // Records may outlast a change in the number of devices, so each stored index is checked before
  // use.
  auto valid = [&](int device) { return device >= 0 && device < static_cast<int>(devices.size()); };
  if (_dragging && valid(_drag.device))
    devices[static_cast<size_t>(_drag.device)]->QueueTouchUp(_drag.id, _drag.position, true);
  _dragging = false;
  for (const auto& list : {&_pinned, &_five})
    for (const HeldFinger& f : *list)
      if (valid(f.device)) devices[static_cast<size_t>(f.device)]->QueueTouchUp(f.id, f.position, true);
  _pinned.clear();
  _five.clear();
  for (const auto& [device, key] : _heldKeys)
    if (valid(device)) devices[static_cast<size_t>(device)]->QueueKey(key, false);
  _heldKeys.clear();
  // The modifiers' own key-up events may be missed too; a stale _ctrl would turn the next plain
  // click into a pinned finger.
  _ctrl = _shift = false;
}

}  // namespace torv
