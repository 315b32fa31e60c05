// CPU-side 2D texture: RGBA8 or single-channel float pixels, rows bottom to top as OpenGL
// expects them. The renderer uploads a texture again whenever its version changes, so code that
// edits pixels calls Apply(). Versions are unique across all textures of the process, so a
// renderer cache keyed by address never mistakes a new texture for an old one at the same
// address. Shared by UI images, materials and sensor read-backs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/color.h"

namespace engine {

enum class TextureFormat { RGBA8, RFloat };
// Mipmapped: bilinear within the mip level nearest the pixel's footprint (no shimmer on surfaces
// seen at a distance or a shallow angle; the CPU sampler treats it as Bilinear).
enum class FilterMode { Point, Bilinear, Mipmapped };
// Outside [0, 1]: Clamp repeats the edge pixels, Repeat tiles the texture.
enum class TextureWrapMode { Clamp, Repeat };

class Texture2D {
 public:
  Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA8);
  // A copy takes a version of its own.
  Texture2D(const Texture2D& other);
  Texture2D& operator=(const Texture2D& other);
  Texture2D(Texture2D&&) = default;
  Texture2D& operator=(Texture2D&&) = default;

  int width() const { return _width; }
  int height() const { return _height; }
  TextureFormat format() const { return _format; }
  FilterMode filterMode = FilterMode::Bilinear;
  TextureWrapMode wrapMode = TextureWrapMode::Clamp;
  std::string name;

  // (x, y) with y = 0 the bottom row. Out-of-range reads give clear black (or 0).
  Color GetPixel(int x, int y) const;
  void SetPixel(int x, int y, Color c);
  float GetValue(int x, int y) const;
  void SetValue(int x, int y, float v);
  // Sampled at normalised coordinates (u, v; (0, 0) is the bottom-left corner) with this
  // texture's filter and wrap mode.
  Color Sample(float u, float v) const;
  void Fill(Color c);
  void Resize(int width, int height);
  // Marks the pixels changed so the renderer uploads them again.
  void Apply() { _version = NextVersion(); }

  // Raw storage: 4 bytes per RGBA8 pixel, or one float per RFloat pixel.
  std::vector<uint8_t>& rgba() { return _rgba; }
  const std::vector<uint8_t>& rgba() const { return _rgba; }
  std::vector<float>& values() { return _values; }
  const std::vector<float>& values() const { return _values; }
  uint64_t version() const { return _version; }

 private:
  static uint64_t NextVersion();

  int _width;
  int _height;
  TextureFormat _format;
  std::vector<uint8_t> _rgba;
  std::vector<float> _values;
  uint64_t _version = NextVersion();
};

using TexturePtr = std::shared_ptr<Texture2D>;

}  // namespace engine
