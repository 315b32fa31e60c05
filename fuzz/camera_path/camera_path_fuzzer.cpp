// libFuzzer target for the camera-path parser: any text parses to a path whose times never go
// back, that lasts at most a day and whose poses sample to finite values, or is refused with a
// message naming the line.
#include <cmath>

#include "arplatform/sim/camera_path.h"
#include "fuzz/text_fuzz_main.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzText(data, size, [](const std::string& text) {
    auto path = arplatform::sim::CameraPath::Parse(text, "fuzz.txt");
    const auto& poses = path.poses();
    for (size_t i = 1; i < poses.size(); ++i)
      if (poses[i].time < poses[i - 1].time) std::abort();
    if (poses.empty()) return;
    if (!(path.duration() <= arplatform::sim::CameraPath::kMaxDurationSeconds)) std::abort();
    const float t = poses.front().time + (poses.back().time - poses.front().time) * 0.37f;
    if (!std::isfinite(t)) return;
    const auto pose = path.Sample(t);
    if (!pose.position.IsFinite()) std::abort();
  });
}
