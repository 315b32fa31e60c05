// One node of a path search: a tile, the tile it was reached from, its height, its costs and
// the surface it lies on (none for a node in a gap between surfaces). Nodes compare and hash by
// tile only and order by Cost. The surface pointer does not own: it is valid while the board
// that made the search keeps the surface, which is at least for the duration of the search.
#pragma once

#include <cstdint>
#include <functional>

#include "gameboard/grid_node.h"
#include "gameboard/vector2_int.h"

namespace Korvel::TORVExamples::Gameboard {

class Surface;

struct PathNode {
  Vector2Int Coordinates;
  // Tile of the node this one was reached from; meaningful when HasParent.
  Vector2Int ParentCoordinates;
  float Elevation = 0.0f;
  bool HasParent = false;
  // Path cost from the start.
  int CostToThis = 0;
  // Straight-line tile distance to the goal.
  float CostToGoal = 0.0f;
  // Number of consecutive steps off any surface that led here.
  int AggregateOffSurface = 0;
  // The surface the node lies on; null for a node in a gap.
  const Gameboard::Surface* Surface = nullptr;

  PathNode() = default;
  // Elevation = the surface's elevation.
  PathNode(Vector2Int coordinates, const Gameboard::Surface* surface);
  PathNode(Vector2Int coordinates, const Gameboard::Surface* surface, Vector2Int parentCoordinates);
  PathNode(Vector2Int coordinates, float elevation) : Coordinates(coordinates), Elevation(elevation) {}
  PathNode(Vector2Int coordinates, float elevation, Vector2Int parentCoordinates)
      : Coordinates(coordinates), ParentCoordinates(parentCoordinates), Elevation(elevation), HasParent(true) {}
  // A grid node becomes a search node with its tile and elevation, everything else empty.
  PathNode(const GridNode& node) : Coordinates(node.Coordinates), Elevation(node.Elevation) {}  // NOLINT: implicit

  float Cost() const { return CostToGoal + static_cast<float>(CostToThis); }
  // -1, 0 or 1 comparing Cost with the standard float comparison.
  int CompareTo(const PathNode& other) const {
    float a = Cost(), b = other.Cost();
    return a < b ? -1 : (a > b ? 1 : 0);
  }

  bool operator==(const PathNode& other) const { return Coordinates == other.Coordinates; }
  int32_t GetHashCode() const { return GridNode::HashOf(Coordinates); }
};

}  // namespace Korvel::TORVExamples::Gameboard

template <>
struct std::hash<Korvel::TORVExamples::Gameboard::PathNode> {
  size_t operator()(const Korvel::TORVExamples::Gameboard::PathNode& node) const noexcept {
    return static_cast<size_t>(static_cast<uint32_t>(node.GetHashCode()));
  }
};
