// Input of one device: touches, keys, gamepad buttons, gyroscope and screen metrics.
//
// Feeders (the desktop window, script runner, tests) queue raw events at any time during a
// frame; Sample(), called by the Application at the start of each frame, turns them into this
// frame's state. Touch phases: a new finger is Began; then Moved or Stationary each frame; a
// lifted finger is Ended (or Cancelled) for one frame and then disappears. A finger pressed and
// lifted before a Sample still shows Began first and Ended in the following frame.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "engine/core/quaternion.h"
#include "engine/core/vector2.h"
#include "engine/input/key_code.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  // Screen pixels, origin at the bottom-left corner as the engine's touch input reports them.
  Vector2 position;
  Vector2 deltaPosition;
  TouchPhase phase = TouchPhase::Began;
  int tapCount = 1;
};

enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };

struct Screen {
  int width = 1080;
  int height = 1920;
  float dpi = 420.0f;
  ScreenOrientation orientation = ScreenOrientation::Portrait;
};

struct Gyroscope {
  bool present = true;
  bool enabled = false;
  float updateInterval = 1.0f / 60.0f;
  // Device attitude in the engine's coordinates (identity: upright portrait, facing +z).
  Quaternion attitude;
};

class Input {
 public:
  // --- frame state, read by scenes ---
  int touchCount() const { return static_cast<int>(_touches.size()); }
  // `index` in [0, touchCount()); returns a default Touch otherwise.
  Touch GetTouch(int index) const;
  const std::vector<Touch>& touches() const { return _touches; }
  bool GetKey(KeyCode key) const { return _keys[Index(key)]; }
  bool GetKeyDown(KeyCode key) const { return _keysDown[Index(key)]; }
  bool GetKeyUp(KeyCode key) const { return _keysUp[Index(key)]; }
  bool anyKeyDown() const;
  bool GetButton(GamepadButton b) const { return _buttons[static_cast<size_t>(b)]; }
  bool GetButtonDown(GamepadButton b) const { return _buttonsDown[static_cast<size_t>(b)]; }
  // Mouse wheel (or scroll script command) movement this frame, in pixels.
  Vector2 scrollDelta() const { return _scrollDelta; }
  // Text typed this frame (UTF-8), for focused text inputs.
  const std::string& inputString() const { return _inputString; }
  Gyroscope& gyro() { return _gyro; }
  const Gyroscope& gyro() const { return _gyro; }
  Screen& screen() { return _screen; }
  const Screen& screen() const { return _screen; }

  // --- feeding (positions in screen pixels, origin top-left, y down, as windows report them) ---
  void QueueTouchDown(int fingerId, Vector2 topLeftPosition);
  void QueueTouchMove(int fingerId, Vector2 topLeftPosition);
  void QueueTouchUp(int fingerId, Vector2 topLeftPosition, bool cancelled = false);
  void QueueKey(KeyCode key, bool down);
  void QueueButton(GamepadButton button, bool down);
  void QueueScroll(Vector2 delta);
  void QueueText(const std::string& utf8);
  bool IsFingerDown(int fingerId) const;

  // Builds this frame's state from the queued events. Called by the Application.
  void Sample();

 private:
  struct RawEvent {
    enum Kind { Down, Move, Up, Cancel, Key, Button, Scroll, Text } kind;
    int id;
    Vector2 pos;
    bool down;
    std::string text;
  };
  struct FingerState {
    int id;
    Vector2 pos;
    Vector2 lastReported;
    bool down;
    bool reportedBegan;
    bool cancelled;
  };
  static size_t Index(KeyCode k) { return static_cast<size_t>(k); }
  Vector2 ToEngine(Vector2 topLeft) const { return {topLeft.x, static_cast<float>(_screen.height) - topLeft.y}; }

  std::deque<RawEvent> _queue;
  std::vector<FingerState> _fingers;
  std::vector<Touch> _touches;
  static constexpr size_t kKeys = static_cast<size_t>(KeyCode::Count);
  static constexpr size_t kButtons = static_cast<size_t>(GamepadButton::Count);
  std::array<bool, kKeys> _keys{}, _keysDown{}, _keysUp{};
  std::array<bool, kButtons> _buttons{}, _buttonsDown{};
  Vector2 _scrollDelta;
  std::string _inputString;
  Gyroscope _gyro;
  Screen _screen;
};

}  // namespace engine
