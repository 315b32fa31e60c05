/*
 * Turns metres into a hue that grows linearly up to the far limit: 2.5 m gives t = 0.5 and hue
 * 0.33. NaN and infinities take the far colour, since std::clamp would let NaN through.
 */
#include "arplatform/depth/depth_color_map.h"

#include <algorithm>
#include <cmath>

namespace arplatform {

engine::Color DepthColor(float metres) {
  if (!std::isfinite(metres)) metres = kDepthColorMapFarMetres;
  const float t = std::clamp(metres / kDepthColorMapFarMetres, 0.0f, 1.0f);
  return engine::Color::HSVToRGB(t * 0.66f, 0.85f, 0.95f);
}

}  // namespace arplatform
