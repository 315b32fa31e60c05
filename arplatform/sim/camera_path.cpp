/*
 * Reads, writes and plays back a list of timed camera poses. Parse turns text into poses line by
 * line and names the file and line of a bad one; Load hands it a file's contents. Add builds the
 * same list in code, and ToText and Save write it out again. Parse and Add both keep the times
 * from decreasing, and Sample relies on that order to find the two poses around a moment, which
 * CameraPose::Lerp then blends.
 */
#include "arplatform/sim/camera_path.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "arplatform/sim/world_limits.h"
#include "engine/core/format.h"
#include "engine/core/text_file.h"

namespace arplatform::sim {

using engine::Mathf;
using engine::Vector3;

bool CameraPose::IsFinite() const {
  return position.IsFinite() && std::isfinite(yaw) && std::isfinite(pitch) && std::isfinite(roll);
}

CameraPose CameraPose::Lerp(const CameraPose& a, const CameraPose& b, float t) {
  // Goes a share t of the short turn from x to y: from 350 to 10 the turn is +20, so t = 0.5 gives
  // 360. The result is not wrapped back below 360.
  auto angle = [t](float x, float y) { return x + Mathf::DeltaAngle(x, y) * t; };
  return {Vector3::LerpUnclamped(a.position, b.position, t), angle(a.yaw, b.yaw), angle(a.pitch, b.pitch),
          angle(a.roll, b.roll)};
}

bool CameraPose::LookAngles(Vector3 from, Vector3 target, float& yaw, float& pitch) {
  Vector3 d = target - from;
  // 1e-10 is a squared distance, so points closer than 0.00001 m count as the same. yaw and pitch
  // are left untouched then, so a caller must test the result before using them.
  if (!d.IsFinite() || d.sqrMagnitude() < 1e-10f) return false;
  float horizontal = std::sqrt(d.x * d.x + d.z * d.z);
  yaw = std::atan2(d.x, d.z) * Mathf::Rad2Deg;
  // The minus sign makes a target below the camera a positive pitch: d = (0, -1, 1) gives +45.
  pitch = -std::atan2(d.y, horizontal) * Mathf::Rad2Deg;
  return true;
}

CameraPath CameraPath::Parse(const std::string& text, const std::string& file) {
  CameraPath path;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::istringstream words(line);
    std::string first;
    // Skipped lines are already counted, so the reported numbers match a text editor's. A "#"
    // after the numbers is no comment: it is read as one more word and refused.
    if (!(words >> first) || first[0] == '#') continue;
    float values[7];
    std::string word = first;
    int n = 0;
    auto where = [&] { return file + ":" + std::to_string(number) + ": "; };
    do {
      // Tested before the store below, so an eighth word cannot be written past the end of values.
      if (n == 7) throw std::invalid_argument(where() + "expected 7 numbers: TIME X Y Z YAW PITCH ROLL");
      const char* end = word.data() + word.size();
      auto [ptr, ec] = std::from_chars(word.data(), end, values[n]);
      // from_chars stops at the first character it cannot use, so "1.5m" leaves ptr short of end.
      // It does accept "nan" and "inf", which the isfinite test refuses.
      if (ec != std::errc() || ptr != end || !std::isfinite(values[n]))
        throw std::invalid_argument(where() + "\"" + word + "\" is not a finite number");
      ++n;
    } while (words >> word);
    if (n != 7) throw std::invalid_argument(where() + "expected 7 numbers: TIME X Y Z YAW PITCH ROLL");
    if (!WithinWorld({values[1], values[2], values[3]}))
      throw std::invalid_argument(where() + "the position lies beyond 10000 m of the origin");
    for (int i = 4; i < 7; ++i)
      if (!(std::fabs(values[i]) <= kMaxAngleDegrees))
        throw std::invalid_argument(where() + "angles must be between -36000 and 36000 degrees");
    if (!path._poses.empty() && values[0] < path._poses.back().time)
      throw std::invalid_argument(where() + "the time goes backwards");
    // A path is played as one wait, so it lasts no longer than the longest wait a script may ask for.
    if (!path._poses.empty() &&
        static_cast<double>(values[0]) - path._poses.front().time > static_cast<double>(kMaxDurationSeconds))
      throw std::invalid_argument(where() + "TIME must be at most 86400 seconds after the first pose's");
    path._poses.push_back({values[0], {{values[1], values[2], values[3]}, values[4], values[5], values[6]}});
  }
  if (path._poses.empty()) throw std::invalid_argument(file + ": the path holds no poses");
  return path;
}

CameraPath CameraPath::Load(const std::string& file) {
  constexpr size_t kMaxBytes = 64u << 20;  // hours of poses at 60 a second
  try {
    return Parse(engine::ReadTextFile(file, kMaxBytes), file);
  } catch (const engine::FileReadError& e) {
    // A file that cannot be read raises the same exception type as a malformed one, so callers
    // handle both alike.
    throw std::invalid_argument(e.what());
  }
}

void CameraPath::Add(float time, const CameraPose& pose) {
  if (!std::isfinite(time) || !pose.IsFinite()) throw std::invalid_argument("a camera path pose must be finite");
  if (!_poses.empty() && time < _poses.back().time) throw std::invalid_argument("camera path times must not decrease");
  _poses.push_back({time, pose});
}

std::string CameraPath::ToText() const {
  std::string out = "# TIME X Y Z YAW PITCH ROLL\n";
  for (const auto& p : _poses) {
    using engine::fmtx::Fixed;
    // Times and positions are rounded to 4 decimals and angles to 3, so a path read back can
    // differ from the recorded one by that rounding.
    out += Fixed(p.time, 4) + " " + Fixed(p.pose.position.x, 4) + " " + Fixed(p.pose.position.y, 4) + " " +
           Fixed(p.pose.position.z, 4) + " " + Fixed(p.pose.yaw, 3) + " " + Fixed(p.pose.pitch, 3) + " " +
           Fixed(p.pose.roll, 3) + "\n";
  }
  return out;
}

void CameraPath::Save(const std::string& file) const {
  std::ofstream f(file, std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error(file + ": cannot be written");
  f << ToText();
  if (!f) throw std::runtime_error(file + ": cannot be written");
}

CameraPose CameraPath::Sample(float t) const {
  if (_poses.empty()) return {};
  // t counts from the first pose, whose own time need not be 0.
  float time = _poses.front().time + t;
  if (time <= _poses.front().time) return _poses.front().pose;
  for (size_t i = 1; i < _poses.size(); ++i) {
    // Stops at the first pose not earlier than the time. With poses at 0, 1, 1 and 2, time 1 gives
    // the first of the pair and 1.5 blends from the second, so a repeated time acts as a cut.
    if (time > _poses[i].time) continue;
    float span = _poses[i].time - _poses[i - 1].time;
    float f = span > 0.0f ? (time - _poses[i - 1].time) / span : 1.0f;
    return CameraPose::Lerp(_poses[i - 1].pose, _poses[i].pose, f);
  }
  return _poses.back().pose;
}

}  // namespace arplatform::sim
