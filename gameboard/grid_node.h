// One scanned tile: its address, the height the scan measured there and the flatness of its
// window. Nodes compare and hash by tile only, so a set of nodes holds one node per tile and a
// newer node of the same tile replaces or matches an older one whatever its elevation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "gameboard/vector2_int.h"

namespace Korvel::TORVExamples::Gameboard {

struct GridNode {
  Vector2Int Coordinates;
  // World y of the ray hit for this tile; -100 when the ray hit nothing.
  float Elevation = 0.0f;
  // Standard deviation of the heights in the tile's window; 0 until computed.
  float Deviation = 0.0f;
  // Smallest height difference to an already accepted neighbour during a scan.
  float DiffFromNeighbour = 0.0f;

  constexpr GridNode() = default;
  constexpr explicit GridNode(Vector2Int coordinates) : Coordinates(coordinates) {}
  constexpr GridNode(Vector2Int coordinates, float elevation, float deviation = 0.0f, float diffFromNeighbour = 0.0f)
      : Coordinates(coordinates), Elevation(elevation), Deviation(deviation), DiffFromNeighbour(diffFromNeighbour) {}

  // Equal when the tiles are equal; the other fields do not take part.
  constexpr bool operator==(const GridNode& other) const { return Coordinates == other.Coordinates; }
  // x ^ (y << 2) on 32-bit integers, the shift wrapping.
  constexpr int32_t GetHashCode() const { return HashOf(Coordinates); }

  static constexpr int32_t HashOf(Vector2Int tile) {
    return static_cast<int32_t>(static_cast<uint32_t>(tile.x) ^ (static_cast<uint32_t>(tile.y) << 2));
  }
};

}  // namespace Korvel::TORVExamples::Gameboard

template <>
struct std::hash<Korvel::TORVExamples::Gameboard::GridNode> {
  size_t operator()(const Korvel::TORVExamples::Gameboard::GridNode& node) const noexcept {
    return static_cast<size_t>(static_cast<uint32_t>(node.GetHashCode()));
  }
};
