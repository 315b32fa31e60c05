// Recorded camera paths: timed poses, played back by the camera rig and written by the window's
// --record-camera option. The file is text, one pose a line, "TIME X Y Z YAW PITCH ROLL"
// (seconds from the start, metres, degrees), times not decreasing; blank lines and lines
// starting with "#" are ignored. A path lasts at most kMaxDurationSeconds (a day, as a script's
// longest wait). Reading reports "FILE:LINE: reason" as std::invalid_argument.
#pragma once

#include <string>
#include <vector>

#include "arplatform/sim/camera_pose.h"

namespace arplatform::sim {

struct TimedCameraPose {
  float time = 0.0f;
  CameraPose pose;
};

class CameraPath {
 public:
  static constexpr float kMaxDurationSeconds = 86400.0f;

  static CameraPath Parse(const std::string& text, const std::string& file);
  static CameraPath Load(const std::string& path);

  // Appends a pose; times must not decrease and poses must be finite (std::invalid_argument).
  void Add(float time, const CameraPose& pose);
  void Save(const std::string& path) const;
  std::string ToText() const;

  const std::vector<TimedCameraPose>& poses() const { return _poses; }
  bool empty() const { return _poses.empty(); }
  float duration() const { return _poses.empty() ? 0.0f : _poses.back().time - _poses.front().time; }
  // The pose `t` seconds after the first, interpolated; the ends hold outside the path.
  CameraPose Sample(float t) const;

 private:
  std::vector<TimedCameraPose> _poses;
};

}  // namespace arplatform::sim
