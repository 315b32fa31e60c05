/*
 * Stores pixels in one of two arrays, chosen by the format, and samples them on the CPU. Both
 * arrays are indexed y * width + x, and Resize keeps the active one at matching size while
 * emptying the other. Resize, Fill and copying take a new version themselves; SetPixel and
 * SetValue do not, so their callers finish a batch of edits with Apply().
 */
#include "engine/render/texture.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace engine {

// Atomic, so textures made on different threads still get distinct numbers. The first value handed
// out is 1.
uint64_t Texture2D::NextVersion() {
  static std::atomic<uint64_t> counter{0};
  return ++counter;
}

Texture2D::Texture2D(int width, int height, TextureFormat format) : _width(0), _height(0), _format(format) {
  Resize(width, height);
}

// _version is left out of the list on purpose: its in-class initialiser then runs and draws a
// fresh number.
Texture2D::Texture2D(const Texture2D& other)
    : filterMode(other.filterMode),
      wrapMode(other.wrapMode),
      name(other.name),
      _width(other._width),
      _height(other._height),
      _format(other._format),
      _rgba(other._rgba),
      _values(other._values) {}

Texture2D& Texture2D::operator=(const Texture2D& other) {
  if (this == &other) return *this;
  filterMode = other.filterMode;
  wrapMode = other.wrapMode;
  name = other.name;
  _width = other._width;
  _height = other._height;
  _format = other._format;
  _rgba = other._rgba;
  _values = other._values;
  _version = NextVersion();
  return *this;
}

// Negative sizes become 0. Existing pixels are zeroed even when the size stays the same.
void Texture2D::Resize(int width, int height) {
  _width = std::max(0, width);
  _height = std::max(0, height);
  size_t n = static_cast<size_t>(_width) * static_cast<size_t>(_height);
  if (_format == TextureFormat::RGBA8) {
    _rgba.assign(n * 4, 0);
    _values.clear();
  } else {
    _values.assign(n, 0.0f);
    _rgba.clear();
  }
  _version = NextVersion();
}

Color Texture2D::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= _width || y >= _height) return Color::clear();
  size_t i = static_cast<size_t>(y) * _width + x;
  // A single-channel value reads as opaque grey.
  if (_format == TextureFormat::RFloat) return {_values[i], _values[i], _values[i], 1.0f};
  const uint8_t* p = &_rgba[i * 4];
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void Texture2D::SetPixel(int x, int y, Color c) {
  if (x < 0 || y < 0 || x >= _width || y >= _height) return;
  size_t i = static_cast<size_t>(y) * _width + x;
  if (_format == TextureFormat::RFloat) {
    _values[i] = c.r;
    return;
  }
  // Clamps before rounding to the nearest step: 0.5 gives 127.5 and is stored as 128, 1.7 is
  // stored as 255.
  auto q = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  uint8_t* p = &_rgba[i * 4];
  p[0] = q(c.r);
  p[1] = q(c.g);
  p[2] = q(c.b);
  p[3] = q(c.a);
}

float Texture2D::GetValue(int x, int y) const {
  if (x < 0 || y < 0 || x >= _width || y >= _height) return 0.0f;
  size_t i = static_cast<size_t>(y) * _width + x;
  // For RGBA8 the value is the red channel scaled to 0..1.
  return _format == TextureFormat::RFloat ? _values[i] : _rgba[i * 4] / 255.0f;
}

void Texture2D::SetValue(int x, int y, float v) {
  if (_format == TextureFormat::RFloat) {
    if (x < 0 || y < 0 || x >= _width || y >= _height) return;
    _values[static_cast<size_t>(y) * _width + x] = v;
  } else {
    SetPixel(x, y, {v, v, v, 1.0f});
  }
}

Color Texture2D::Sample(float u, float v) const {
  if (_width == 0 || _height == 0) return Color::clear();
  // NaN or infinity must stop here, since converting it to an int texel index below would be
  // undefined.
  if (!std::isfinite(u) || !std::isfinite(v)) return Color::clear();
  const bool repeat = wrapMode == TextureWrapMode::Repeat;
  if (repeat) {
    u -= std::floor(u);
    v -= std::floor(v);
  } else {
    u = std::clamp(u, 0.0f, 1.0f);
    v = std::clamp(v, 0.0f, 1.0f);
  }
  // Texel index wrapped or clamped into the texture, as the GPU sampler does.
  auto wrap = [repeat](int i, int n) { return repeat ? ((i % n) + n) % n : std::clamp(i, 0, n - 1); };
  auto at = [&](int x, int y) { return GetPixel(wrap(x, _width), wrap(y, _height)); };
  if (filterMode == FilterMode::Point) {
    return at(static_cast<int>(std::floor(u * _width)), static_cast<int>(std::floor(v * _height)));
  }
  // Texel centres lie at half-integers, hence the 0.5 shift. With width 2, u = 0.5 gives fx = 0.5,
  // so texels 0 and 1 blend equally; u = 0 gives x0 = -1, which wrap() turns into 0 or, when
  // repeating, 1.
  float fx = u * _width - 0.5f, fy = v * _height - 0.5f;
  int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
  float tx = fx - x0, ty = fy - y0;
  Color a = Color::Lerp(at(x0, y0), at(x0 + 1, y0), tx);
  Color b = Color::Lerp(at(x0, y0 + 1), at(x0 + 1, y0 + 1), tx);
  return Color::Lerp(a, b, ty);
}

void Texture2D::Fill(Color c) {
  for (int y = 0; y < _height; ++y)
    for (int x = 0; x < _width; ++x) SetPixel(x, y, c);
  // One new version covers the whole fill.
  _version = NextVersion();
}

}  // namespace engine
