// The operations of a walkable board: scanning the environment into surfaces, position
// queries, path finding, ray casts onto surfaces and display. GameBoard is the implementation;
// scenes hold boards through this interface.
//
// Positions are world metres (y up); tiles are (floor(x / TileSize), floor(z / TileSize)).
// Non-finite positions, ranges and extents, and positions whose tile lies beyond +-2^29, are
// rejected with std::invalid_argument. Queries return a bool and fill their out-values.
// Surfaces returned by the board are const views shared with the board: they stay readable
// while held, and stop being updated once the board drops them.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/mesh.h"
#include "engine/core/vector3.h"
#include "gameboard/agent_configuration.h"
#include "gameboard/board_configuration.h"
#include "gameboard/grid_node.h"
#include "gameboard/ray.h"
#include "gameboard/spatial_tree.h"
#include "gameboard/surface.h"
#include "gameboard/waypoint.h"

namespace Korvel::TORVExamples::Gameboard {

class IGameBoard {
 public:
  virtual ~IGameBoard() = default;

  // A copy of the board's configuration.
  virtual BoardConfiguration Configuration() const = 0;
  // The number of surfaces, empty ones included.
  virtual int NumberOfPlanes() const = 0;
  // The current surfaces in creation order.
  virtual const std::vector<std::shared_ptr<const Surface>>& Surfaces() const = 0;
  virtual const Gameboard::SpatialTree& SpatialTree() const = 0;

  // Samples the square of tiles within `range` metres of `origin` with rays cast down from
  // origin's height, drops the tiles it rejects and merges the accepted tiles connected to the
  // patch's centre into the surfaces.
  virtual void Scan(engine::Vector3 origin, float range) = 0;
  // Drops every surface and node.
  virtual void Clear() = 0;
  // Keeps only the nodes in the square of half-size `withinExtent` around the point.
  virtual void Clear(engine::Vector3 keepNodesFromOrigin, float withinExtent) = 0;
  // Whether a square object of edge `extent` centred at `center` lies on one surface.
  virtual bool CanFitObject(engine::Vector3 center, float extent) const = 0;
  // Whether a node exists at the tile of (x, z); its elevation, else the lowest float.
  virtual bool IsWalkable(float x, float z, float& elevation) const = 0;
  // The node nearest to the source among those within `range` (a square), as a position.
  virtual bool SamplePosition(engine::Vector3 sourcePosition, float range, engine::Vector3& nearestPosition) const = 0;
  // The node nearest to `reference` among the spatial tree's neighbour candidates.
  virtual bool FindNearest(engine::Vector3 reference, engine::Vector3& nearest) const = 0;
  // A node picked uniformly from those within `range` (a square); the board's seedable source.
  virtual bool FindRandomPosition(engine::Vector3 sourcePosition, float range, engine::Vector3& randomPosition) = 0;
  // Waypoints from the tile after the start to the goal, or to the reachable tile nearest to
  // it; empty with a warning when no path can start.
  virtual std::vector<Waypoint> CalculatePath(engine::Vector3 fromPosition, engine::Vector3 toPosition,
                                              const AgentConfiguration& agent) const = 0;
  // Intersects the ray with the surface's plane (y = Elevation); true when the hit lies on
  // one of its tiles. hitPoint keeps the intersection even when it misses the tiles.
  virtual bool RayCast(const Surface& surface, const Ray& ray, engine::Vector3& hitPoint) const = 0;
  // The nearest surface hit by the ray (the earlier in the list on a tie), or none.
  virtual bool RayCast(const Ray& ray, std::shared_ptr<const Surface>& surface, engine::Vector3& hitPoint) const = 0;
  // Fills `mesh` with one flat quad per tile at the surface's elevation.
  virtual void UpdateSurfaceMesh(const Surface& surface, engine::Mesh& mesh) const = 0;
  // The centre of the surface's tile nearest to `reference`, at that node's elevation. The
  // surface must not be empty.
  virtual engine::Vector3 GetClosestPointOnSurface(const Surface& surface, engine::Vector3 reference) const = 0;
  // The centre of the node's tile at the node's elevation.
  virtual engine::Vector3 GridNodeToPosition(const GridNode& node) const = 0;
  // The centre of the position's tile, at the stored node's elevation if there is one.
  virtual engine::Vector3 SnapToGrid(engine::Vector3 position) const = 0;
};

}  // namespace Korvel::TORVExamples::Gameboard
