// Shared by the depth and semantic buffer processors: the sampler transform that maps the
// current frame's screen onto a buffer taken a moment earlier, and the walk that copies a
// sensor-oriented buffer into a screen-aligned texture. Internal to the platform.
#pragma once

#include <algorithm>

#include "arplatform/ar_camera.h"
#include "arplatform/sim/sensor_image.h"

namespace arplatform::detail {

// Normalised screen point of the current camera → normalised buffer point, as an affine matrix
// acting on (u, v, 0, 1). It undoes the display rotation and, to first order, the camera's turn
// since the buffer's capture (`bufferCamera`, session space).
engine::Matrix4x4 SamplerTransform(const ARCamera& current, const sim::SensorImage& image,
                                   const engine::Matrix4x4& bufferCamera);

inline engine::Vector2 Apply(const engine::Matrix4x4& m, engine::Vector2 uv) {
  return {m(0, 0) * uv.x + m(0, 1) * uv.y + m(0, 3), m(1, 0) * uv.x + m(1, 1) * uv.y + m(1, 3)};
}

// The buffer pixel holding a normalised buffer point (clamped to the buffer; NaN reads as 0).
inline void NearestPixel(const sim::SensorImage& image, engine::Vector2 uv, int& x, int& y) {
  x = sim::SensorImage::PixelCoordinate(uv.x, image.width);
  y = sim::SensorImage::PixelCoordinate(uv.y, image.height);
}

// Size of the screen-aligned copy of a buffer for an orientation (portrait swaps the sides).
inline void AlignedSize(const sim::SensorImage& image, engine::ScreenOrientation o, int& width, int& height) {
  bool portrait = sim::DeviceCamera::IsPortrait(o);
  width = portrait ? image.height : image.width;
  height = portrait ? image.width : image.height;
}

// Calls fn(outputIndex, bufferX, bufferY) for every pixel of the screen-aligned copy, rows bottom first.
template <typename Fn>
void ForEachAlignedPixel(const sim::SensorImage& image, engine::ScreenOrientation o, Fn&& fn) {
  int w, h;
  AlignedSize(image, o, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      engine::Vector2 s{(x + 0.5f) / w, (y + 0.5f) / h};
      engine::Vector2 d = sim::DeviceCamera::ScreenToSensor(s, o);
      int bx, by;
      NearestPixel(image, d, bx, by);
      fn(static_cast<size_t>(y) * w + x, bx, by);
    }
}

}  // namespace arplatform::detail
