// A square of tiles given by its bottom-left tile and its edge length. Containment is
// half-open (the far row and column are outside); intersection treats both squares as closed,
// so squares that only touch along an edge or a corner intersect.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/core/color.h"
#include "gameboard/vector2_int.h"

namespace Korvel::TORVExamples::Gameboard {

class Bounds {
 public:
  // Edge length in tiles.
  int Size = 0;

  constexpr Bounds() = default;
  constexpr Bounds(Vector2Int bottomLeft, int size) : Size(size), _anchor(bottomLeft) {}

  // (anchor + Size / 2) per axis, the division truncating.
  constexpr Vector2Int Center() const { return {_anchor.x + Size / 2, _anchor.y + Size / 2}; }
  constexpr Vector2Int BottomLeft() const { return _anchor; }
  constexpr Vector2Int BottomRight() const { return {_anchor.x + Size, _anchor.y}; }
  constexpr Vector2Int TopRight() const { return {_anchor.x + Size, _anchor.y + Size}; }
  constexpr Vector2Int TopLeft() const { return {_anchor.x, _anchor.y + Size}; }

  bool ContainsPoint(Vector2Int point) const;
  bool Intersects(const Bounds& other) const;

  constexpr bool operator==(const Bounds& other) const { return _anchor == other._anchor && Size == other.Size; }
  // ((x ^ (y << 2)) * 397) ^ Size, 32-bit wrapping.
  int32_t GetHashCode() const;

  // Draws the square's four edges as debug lines at world height 0, `unitSize` metres per tile.
  void DrawGizmos(float unitSize, engine::Color color) const;

 private:
  Vector2Int _anchor;
};

}  // namespace Korvel::TORVExamples::Gameboard

template <>
struct std::hash<Korvel::TORVExamples::Gameboard::Bounds> {
  size_t operator()(const Korvel::TORVExamples::Gameboard::Bounds& b) const noexcept {
    return static_cast<size_t>(static_cast<uint32_t>(b.GetHashCode()));
  }
};
