/*
 * Holds one current pose and a mode that says what may change it over time. MoveTo and PlayPath
 * store their motion and restart the shared elapsed time; Advance then derives the pose from that
 * time until the motion ends and the mode returns to Still. SetPose, LookAt and Fly write the pose
 * directly and end a motion under way.
 */
#include "arplatform/sim/camera_rig.h"

#include <cmath>
#include <stdexcept>

namespace arplatform::sim {

using engine::Mathf;
using engine::Vector3;

void CameraRig::Check(const CameraPose& pose) {
  if (!pose.IsFinite()) throw std::invalid_argument("a camera pose must be finite (no NaN or infinity)");
}

void CameraRig::SetPose(const CameraPose& pose) {
  Check(pose);
  _pose = pose;
  _mode = Mode::Still;
}

void CameraRig::LookAt(Vector3 target) {
  float yaw, pitch;
  // Tested before LookAngles, which also returns false for non-finite input and would lead to the
  // wrong message.
  if (!target.IsFinite()) throw std::invalid_argument("the point to look at must be finite");
  if (!CameraPose::LookAngles(_pose.position, target, yaw, pitch))
    throw std::invalid_argument("the point to look at is the camera's own position");
  _pose.yaw = yaw;
  _pose.pitch = pitch;
  _pose.roll = 0.0f;
  _mode = Mode::Still;
}

void CameraRig::MoveTo(const CameraPose& target, float seconds) {
  Check(target);
  if (!std::isfinite(seconds)) throw std::invalid_argument("the move's duration must be finite");
  if (seconds <= 0.0f) return SetPose(target);
  // Starts from the current pose, so a move begun during another one continues without a jump.
  _from = _pose;
  _to = target;
  _elapsed = 0.0f;
  _duration = seconds;
  _mode = Mode::Move;
}

// An empty path is ignored and leaves the current motion running. Otherwise the camera jumps to
// the first pose at once, without waiting for Advance.
void CameraRig::PlayPath(CameraPath path) {
  if (path.empty()) return;
  _path = std::move(path);
  _elapsed = 0.0f;
  _pose = _path.Sample(0.0f);
  _mode = Mode::Path;
}

void CameraRig::Fly(const FlyControls& c, float dt) {
  if (!std::isfinite(dt) || dt < 0.0f || !std::isfinite(c.lookDeltaPixels.x) || !std::isfinite(c.lookDeltaPixels.y))
    return;
  _mode = Mode::Still;
  _pose.yaw = Mathf::Repeat360(_pose.yaw + c.lookDeltaPixels.x * lookDegreesPerPixel);
  // Stopping short of 90 degrees keeps the view from tipping over backwards.
  _pose.pitch = Mathf::Clamp(_pose.pitch + c.lookDeltaPixels.y * lookDegreesPerPixel, -89.0f, 89.0f);
  // Moves along the view's heading (W/S follow where the camera looks), up and down in world y.
  engine::Quaternion q = _pose.rotation();
  Vector3 move = q * Vector3::forward() * Mathf::Clamp(c.forward, -1.0f, 1.0f) +
                 q * Vector3::right() * Mathf::Clamp(c.right, -1.0f, 1.0f) +
                 Vector3::up() * Mathf::Clamp(c.up, -1.0f, 1.0f);
  float speed = flySpeedMetresPerSecond * (c.fast ? fastMultiplier : 1.0f);
  _pose.position += move * (speed * dt);
}

void CameraRig::Advance(float dt) {
  if (_mode == Mode::Still || !std::isfinite(dt) || dt < 0.0f) return;
  // Frame durations summed in floats fall a hair short of the total: allow for it, so that a
  // move of 0.5 s ends on its 30th frame of 1/60 s.
  constexpr float kSlack = 1e-4f;
  _elapsed += dt;
  if (_mode == Mode::Move) {
    if (_elapsed >= _duration - kSlack) {
      // Assigns the target itself: Lerp could end on an equivalent angle such as 370 instead of
      // 10.
      _pose = _to;
      _mode = Mode::Still;
    } else {
      _pose = CameraPose::Lerp(_from, _to, _elapsed / _duration);
    }
  } else {
    // A path of one pose has duration 0 and so ends on the first Advance.
    if (_elapsed >= _path.duration() - kSlack) {
      _pose = _path.poses().back().pose;
      _mode = Mode::Still;
    } else {
      _pose = _path.Sample(_elapsed);
    }
  }
}

}  // namespace arplatform::sim
