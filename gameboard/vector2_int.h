// Two-component integer vector: the address of a board tile (x = column along world x,
// y = row along world z). A plain value type; arithmetic wraps like the board's 32-bit tiles.
#pragma once

#include <cstdint>

namespace Korvel::TORVExamples::Gameboard {

struct Vector2Int {
  int32_t x = 0;
  int32_t y = 0;

  constexpr Vector2Int() = default;
  constexpr Vector2Int(int32_t x_, int32_t y_) : x(x_), y(y_) {}

  constexpr Vector2Int operator+(Vector2Int o) const { return {x + o.x, y + o.y}; }
  constexpr Vector2Int operator-(Vector2Int o) const { return {x - o.x, y - o.y}; }
  constexpr bool operator==(const Vector2Int&) const = default;
};

}  // namespace Korvel::TORVExamples::Gameboard
