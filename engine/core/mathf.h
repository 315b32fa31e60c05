// Scalar helpers shared by the math value types. Angles are in degrees unless a name says otherwise.
#pragma once

#include <algorithm>
#include <cmath>

namespace engine {

struct Mathf {
  static constexpr float PI = 3.14159265358979f;
  static constexpr float Deg2Rad = PI / 180.0f;
  static constexpr float Rad2Deg = 180.0f / PI;
  static constexpr float Epsilon = 1.401298e-45f;

  static float Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }
  static float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
  static int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }
  static float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
  static float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
  static float InverseLerp(float a, float b, float v) { return a != b ? Clamp01((v - a) / (b - a)) : 0.0f; }
  static float MoveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
  }
  static float Sign(float v) { return v >= 0.0f ? 1.0f : -1.0f; }
  static int FloorToInt(float v) { return static_cast<int>(std::floor(v)); }
  static int CeilToInt(float v) { return static_cast<int>(std::ceil(v)); }
  // Rounds half to even, as the engine's RoundToInt does.
  static int RoundToInt(float v) { return static_cast<int>(std::nearbyint(v)); }
  static bool Approximately(float a, float b) {
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), Epsilon * 8.0f);
  }
  // Wraps an angle in degrees into [0, 360).
  static float Repeat360(float degrees) {
    float r = std::fmod(degrees, 360.0f);
    if (r < 0.0f) r += 360.0f;
    if (r >= 360.0f) r -= 360.0f;
    return r;
  }
  // Shortest signed difference from a to b in degrees, in (-180, 180].
  static float DeltaAngle(float a, float b) {
    float d = Repeat360(b - a);
    return d > 180.0f ? d - 360.0f : d;
  }
};

}  // namespace engine
