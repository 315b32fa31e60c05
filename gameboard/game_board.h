// The walkable board: a grid of scanned tiles grouped into surfaces and indexed by a spatial
// tree, grown by scans and searched by path queries.
//
// Lifetime: the board owns its tree and its surfaces. Surfaces are handed out as shared const
// views; a view stays readable after the board drops the surface but no longer changes. The
// board keeps its scan and search buffers between calls; it is not thread-safe and belongs to
// the thread that runs its scene.
//
// Usage:
//   GameBoard board(BoardConfiguration::Default(), [&](const Vector3& from, float maxDistance,
//                   uint32_t layers) { return physics.HeightBelow(from, maxDistance, layers); });
//   board.Scan(cameraPosition + forward, 0.75f);
//   auto path = board.CalculatePath(actor, user, AgentConfiguration::CreateJumpingAgent(...));
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/random.h"
#include "engine/core/vector2.h"
#include "gameboard/downward_ray_cast.h"
#include "gameboard/i_game_board.h"
#include "gameboard/path_search.h"

namespace Korvel::TORVExamples::Gameboard {

class GameBoard final : public IGameBoard {
 public:
  // Largest tile index the board accepts on either axis (about 80,000 km at 0.15 m tiles); it
  // keeps every tile, square and key computation inside 32-bit integers.
  static constexpr int32_t kMaxTileIndex = 1 << 29;

  // Throws std::invalid_argument "Tile size must be greater than zero.", "Kernel size must be
  // an odd number." or "MaxSlope must be less than  or equal to 40 degrees.", checked in that
  // order; then for a non-finite tile size, a NaN threshold, or a spatial chunk outside 4 to
  // 2^30 tiles.
  // Without a ray cast every ray misses.
  explicit GameBoard(const BoardConfiguration& settings, DownwardRayCast rayCast = {});

  BoardConfiguration Configuration() const override { return _settings; }
  int NumberOfPlanes() const override { return static_cast<int>(_surfaces.size()); }
  const std::vector<std::shared_ptr<const Surface>>& Surfaces() const override { return _surfaces; }
  const Gameboard::SpatialTree& SpatialTree() const override { return _spatialTree; }

  // Throws std::invalid_argument "Range is too short for the specified kernel size." when the
  // patch is narrower than the kernel, and also for a non-finite origin or range, a patch
  // beyond the tile range or of more than 2^31 - 1 tiles, or a kernel below 1; all before any
  // ray is cast, leaving the board unchanged. A hit at a non-finite height counts as a miss.
  // On the tiles a scan accepts its values win, in the tree and in every surface, also when an
  // older surface is absorbed by the merge.
  void Scan(engine::Vector3 origin, float range) override;
  void Clear() override;
  void Clear(engine::Vector3 keepNodesFromOrigin, float withinExtent) override;
  bool CanFitObject(engine::Vector3 center, float extent) const override;
  bool IsWalkable(float x, float z, float& elevation) const override;
  bool SamplePosition(engine::Vector3 sourcePosition, float range, engine::Vector3& nearestPosition) const override;
  bool FindNearest(engine::Vector3 reference, engine::Vector3& nearest) const override;
  bool FindRandomPosition(engine::Vector3 sourcePosition, float range, engine::Vector3& randomPosition) override;
  // Throws std::logic_error for a behaviour outside PathFindingBehaviour, std::invalid_argument
  // for a non-finite jump distance.
  std::vector<Waypoint> CalculatePath(engine::Vector3 fromPosition, engine::Vector3 toPosition,
                                      const AgentConfiguration& agent) const override;
  bool RayCast(const Surface& surface, const Ray& ray, engine::Vector3& hitPoint) const override;
  bool RayCast(const Ray& ray, std::shared_ptr<const Surface>& surface, engine::Vector3& hitPoint) const override;
  void UpdateSurfaceMesh(const Surface& surface, engine::Mesh& mesh) const override;
  engine::Vector3 GetClosestPointOnSurface(const Surface& surface, engine::Vector3 reference) const override;
  engine::Vector3 GridNodeToPosition(const GridNode& node) const override;
  engine::Vector3 SnapToGrid(engine::Vector3 position) const override;

  // Tile conversions of the board's grid (world y is ignored / given).
  Vector2Int PositionToTile(engine::Vector3 position) const { return PositionToTile(position.x, position.z); }
  Vector2Int PositionToTile(float x, float z) const;
  engine::Vector3 TileToPosition(Vector2Int tile, float elevation) const;
  engine::Vector2 TileToPosition(Vector2Int tile) const;
  // A node at the position's tile with zero elevation, deviation and neighbour difference.
  GridNode PositionToGridNode(engine::Vector3 position) const { return GridNode(PositionToTile(position)); }

  // Replaces the ray cast used by later scans.
  void SetRayCast(DownwardRayCast rayCast) { _rayCast = std::move(rayCast); }
  // Seeds the source FindRandomPosition draws from (xoshiro128**, seeded 0x5EED by default).
  void SetRandomSeed(uint64_t seed) { _random.Seed(seed); }
  // Nodes expanded by the last CalculatePath's searches (all passes of the local mode).
  size_t LastExpandedCount() const { return _lastExpanded; }

 private:
  Surface& Edit(const std::shared_ptr<const Surface>& surface) { return const_cast<Surface&>(*surface); }
  void InvalidateNodes(std::span<const GridNode> nodes);
  void MergeNodes(std::span<const GridNode> nodes);
  void RemoveEmptySurfaces();
  Vector2Int CheckedTile(engine::Vector3 position, const char* what) const;
  Vector2Int CheckedTile(float x, float z, const char* what) const;
  int32_t CheckedTileCount(float metres, const char* what) const;
  int FirstSurfaceHolding(Vector2Int tile) const;

  std::vector<Waypoint> CalculatePathOnSurface(const Surface& surface, const GridNode& source,
                                               const GridNode& destination,
                                               Vector2Int& closestCoordinateToDestination) const;
  std::vector<Waypoint> CalculatePathOnBoardLocal(const Surface& startSurface, const GridNode& source,
                                                  const GridNode& destination, const AgentConfiguration& agent) const;
  std::vector<Waypoint> CalculatePathOnBoardGlobal(size_t startSurfaceIndex, const GridNode& source,
                                                   const GridNode& destination, const AgentConfiguration& agent) const;
  static bool GetNearestNode(std::span<const GridNode> candidates, Vector2Int reference, GridNode& nearestNode);

  BoardConfiguration _settings;
  Gameboard::SpatialTree _spatialTree;
  std::vector<std::shared_ptr<const Surface>> _surfaces;
  DownwardRayCast _rayCast;
  engine::Random _random;

  // Scan buffers, kept between scans of the usual size.
  struct ScanBuffers {
    std::vector<GridNode> samples;
    std::vector<uint8_t> flags;
    std::vector<engine::Vector3> points;
    std::vector<float> heights;
    std::vector<GridNode> rejected;
    std::vector<GridNode> accepted;
    std::vector<std::pair<int32_t, float>> queue;
  };
  ScanBuffers _scan;
  mutable PathSearch _search;
  mutable size_t _lastExpanded = 0;
};

}  // namespace Korvel::TORVExamples::Gameboard
