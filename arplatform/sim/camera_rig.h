// CameraRig: where a simulated device's camera is, in environment coordinates, and how it moves:
// set directly, moved linearly over a time (scripts), turned to look at a point, played along a
// recorded path, or flown by the desktop window's mouse and keys. Scripted motion advances in
// Advance(dt), which the device calls once per frame before its sensors run; flying cancels it.
// Poses with NaN or infinite values are refused with std::invalid_argument and change nothing.
#pragma once

#include "arplatform/sim/camera_path.h"
#include "engine/core/vector2.h"

namespace arplatform::sim {

// One frame of the window's fly controls (mouse look while the right button is held).
struct FlyControls {
  engine::Vector2 lookDeltaPixels;  // mouse movement; x turns right, y (down) looks down
  float forward = 0.0f;             // W / S: +1 / −1
  float right = 0.0f;               // D / A
  float up = 0.0f;                  // E / Q
  bool fast = false;                // Shift
};

class CameraRig {
 public:
  float flySpeedMetresPerSecond = 1.5f;
  float fastMultiplier = 3.0f;
  float lookDegreesPerPixel = 0.15f;

  const CameraPose& pose() const { return _pose; }
  void SetPose(const CameraPose& pose);
  // Keeps the position and turns to face `target`; throws when it is the camera's position.
  void LookAt(engine::Vector3 target);
  // Moves to `target` over `seconds` (at once for 0 or less).
  void MoveTo(const CameraPose& target, float seconds);
  void PlayPath(CameraPath path);
  void Fly(const FlyControls& controls, float deltaSeconds);
  void Advance(float deltaSeconds);
  // Whether a move or a path is under way.
  bool moving() const { return _mode != Mode::Still; }

 private:
  enum class Mode { Still, Move, Path };
  static void Check(const CameraPose& pose);

  CameraPose _pose;
  Mode _mode = Mode::Still;
  CameraPose _from, _to;
  float _elapsed = 0.0f;
  float _duration = 0.0f;
  CameraPath _path;
};

}  // namespace arplatform::sim
