/*
 * Computes colours channel by channel: HSV conversion by hue sector, clamped blending and packing
 * into bytes.
 */
#include "engine/core/color.h"

#include <algorithm>
#include <cmath>

namespace engine {

Color Color::HSVToRGB(float h, float s, float v) {
  if (s == 0.0f) return {v, v, v, 1.0f};
  // Hue wraps: 1.25 acts as 0.25, giving sector 1 and f = 0.5, so full saturation and value yield
  // (0.5, 1, 0).
  float hh = (h - std::floor(h)) * 6.0f;
  int sector = static_cast<int>(std::floor(hh));
  float f = hh - static_cast<float>(sector);
  float p = v * (1.0f - s);
  float q = v * (1.0f - s * f);
  float t = v * (1.0f - s * (1.0f - f));
  switch (sector % 6) {
    case 0: return {v, t, p, 1.0f};
    case 1: return {q, v, p, 1.0f};
    case 2: return {p, v, t, 1.0f};
    case 3: return {p, q, v, 1.0f};
    case 4: return {t, p, v, 1.0f};
    default: return {v, p, q, 1.0f};
  }
}

Color Color::Lerp(Color a, Color b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

uint32_t Color::ToRGBA8() const {
  // Clamping first keeps a channel from spilling into its neighbour's byte; 0.5 becomes 128.
  auto c = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return c(r) | (c(g) << 8) | (c(b) << 16) | (c(a) << 24);
}

}  // namespace engine
