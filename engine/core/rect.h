// Screen rectangle (x, y, width, height) in pixels, y growing downwards as the UI uses it.
#pragma once

#include "engine/core/vector2.h"

namespace engine {

struct Rect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;

  constexpr Rect() = default;
  constexpr Rect(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}

  constexpr float xMin() const { return x; }
  constexpr float yMin() const { return y; }
  constexpr float xMax() const { return x + width; }
  constexpr float yMax() const { return y + height; }
  constexpr Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  constexpr Vector2 position() const { return {x, y}; }
  constexpr Vector2 size() const { return {width, height}; }
  // Half-open containment: the left and top edges belong to the rectangle, the right and bottom do not.
  constexpr bool Contains(Vector2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
  constexpr bool Overlaps(const Rect& o) const {
    return o.xMax() > x && o.x < xMax() && o.yMax() > y && o.y < yMax();
  }
  constexpr bool operator==(const Rect&) const = default;
};

}  // namespace engine
