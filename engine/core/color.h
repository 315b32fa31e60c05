// RGBA colour with float channels in [0, 1] (values outside are kept, not clamped).
#pragma once

#include <cstdint>

namespace engine {

struct Color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 1.0f;

  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}

  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color red() { return {1, 0, 0, 1}; }
  static constexpr Color green() { return {0, 1, 0, 1}; }
  static constexpr Color blue() { return {0, 0, 1, 1}; }
  static constexpr Color yellow() { return {1, 0.92156863f, 0.015686275f, 1}; }
  static constexpr Color cyan() { return {0, 1, 1, 1}; }
  static constexpr Color magenta() { return {1, 0, 1, 1}; }
  static constexpr Color gray() { return {0.5f, 0.5f, 0.5f, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }

  // Hue, saturation and value in [0, 1] to an opaque RGB colour.
  static Color HSVToRGB(float h, float s, float v);
  static Color Lerp(Color a, Color b, float t);
  // Packed 0xAABBGGRR with each channel rounded from [0, 1] to [0, 255].
  uint32_t ToRGBA8() const;

  constexpr Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
  constexpr bool operator==(const Color&) const = default;
};

}  // namespace engine
