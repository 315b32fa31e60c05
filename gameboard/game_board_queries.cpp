// Position queries, ray casts onto surfaces and the display mesh of a surface. None of these
// change the board.
#include <cmath>
#include <limits>
#include <stdexcept>

#include "gameboard/game_board.h"
#include "gameboard/utils.h"

namespace Korvel::TORVExamples::Gameboard {

using engine::Vector3;

// The output is reset first, so an empty candidate list leaves a default node and returns false.
// The comparison is strict: among equally distant nodes the first in the span wins, which makes
// the result depend on the order the tree returns them.
bool GameBoard::GetNearestNode(std::span<const GridNode> candidates, Vector2Int reference, GridNode& nearestNode) {
  nearestNode = GridNode();
  float best = std::numeric_limits<float>::max();
  bool found = false;
  for (const GridNode& candidate : candidates) {
    float d = Utils::EuclideanDistance(candidate.Coordinates, reference);
    if (d < best) {
      nearestNode = candidate;
      best = d;
      found = true;
    }
  }
  return found;
}

bool GameBoard::IsWalkable(float x, float z, float& elevation) const {
  GridNode node;
  if (_spatialTree.GetElement(CheckedTile(x, z, "IsWalkable position"), node)) {
    elevation = node.Elevation;
    return true;
  }
  // lowest() is the most negative float; min() would be a tiny positive number and could pass for
  // a real height.
  elevation = std::numeric_limits<float>::lowest();
  return false;
}

bool GameBoard::SamplePosition(Vector3 sourcePosition, float range, Vector3& nearestPosition) const {
  Vector2Int tile = CheckedTile(sourcePosition, "SamplePosition sourcePosition");
  int32_t r = CheckedTileCount(range, "SamplePosition range");
  // The range becomes a square of side 2r that includes its low edge but not its high edge. At
  // 0.15 m tiles, 1.25 m gives r = 8, so from tile 30 it covers 22 to 37. Being a square, it also
  // admits corner nodes further away than r.
  std::vector<GridNode> candidates = _spatialTree.Query(Bounds({tile.x - r, tile.y - r}, 2 * r));
  GridNode node;
  bool found = GetNearestNode(candidates, tile, node);
  // Runs on a miss as well, turning the default node into a position, so callers must check the
  // return value before using it.
  nearestPosition = GridNodeToPosition(node);
  return found;
}

bool GameBoard::FindNearest(Vector3 reference, Vector3& nearest) const {
  Vector2Int tile = CheckedTile(reference, "FindNearest reference");
  std::vector<GridNode> candidates = _spatialTree.Query(tile);
  GridNode node;
  // The tree only proposes candidates for the tile; the exact comparison by distance happens here.
  bool found = GetNearestNode(candidates, tile, node);
  nearest = GridNodeToPosition(node);
  return found;
}

// Not const, because a pick advances _random. When there are no candidates it returns before
// drawing, so a failed call does not shift the sequence that a seed produces.
bool GameBoard::FindRandomPosition(Vector3 sourcePosition, float range, Vector3& randomPosition) {
  Vector2Int tile = CheckedTile(sourcePosition, "FindRandomPosition sourcePosition");
  int32_t r = CheckedTileCount(range, "FindRandomPosition range");
  std::vector<GridNode> candidates = _spatialTree.Query(Bounds({tile.x - r, tile.y - r}, 2 * r));
  if (candidates.empty()) {
    randomPosition = Vector3::zero();
    return false;
  }
  // The check above guarantees an upper bound of at least 1. That bound has to be exclusive, since
  // size() itself would index past the end.
  const GridNode& pick = candidates[static_cast<size_t>(_random.Range(0, static_cast<int>(candidates.size())))];
  randomPosition = GridNodeToPosition(pick);
  return true;
}

Vector3 GameBoard::SnapToGrid(Vector3 position) const {
  Vector2Int tile = CheckedTile(position, "SnapToGrid position");
  GridNode node;
  // x and z are snapped in either case; only the height depends on whether the tile has a node.
  float y = _spatialTree.GetElement(tile, node) ? node.Elevation : position.y;
  return TileToPosition(tile, y);
}

bool GameBoard::CanFitObject(Vector3 center, float extent) const {
  Vector2Int centreTile = CheckedTile(center, "CanFitObject center");
  if (!std::isfinite(extent)) throw std::invalid_argument("CanFitObject extent must be a finite number.");
  // The surface under the centre decides the outcome: every covered tile must belong to it, so a
  // square across two touching surfaces does not fit even when they are level.
  int index = FirstSurfaceHolding(centreTile);
  if (index < 0) return false;
  const Surface& surface = *_surfaces[static_cast<size_t>(index)];
  // extent is the full side length. A side of 0.2 around the centre of tile 23 (3.525) spans 3.425
  // to 3.625, which touches tiles 22, 23 and 24.
  float h = extent * 0.5f;
  Vector2Int bottomLeft = CheckedTile(center.x - h, center.z - h, "CanFitObject square");
  Vector2Int topRight = CheckedTile(center.x + h, center.z + h, "CanFitObject square");
  for (int32_t x = bottomLeft.x; x <= topRight.x; ++x) {
    for (int32_t y = bottomLeft.y; y <= topRight.y; ++y) {
      if (!surface.ContainsElement(Vector2Int{x, y})) return false;
    }
  }
  return true;
}

bool GameBoard::RayCast(const Surface& surface, const Ray& ray, Vector3& hitPoint) const {
  if (!ray.origin.IsFinite() || !ray.direction.IsFinite()) {
    throw std::invalid_argument("RayCast ray must have a finite origin and direction.");
  }
  hitPoint = Vector3::zero();
  if (surface.IsEmpty()) return false;
  // The horizontal plane y = Elevation; parallel rays and planes behind the origin miss.
  if (ray.direction.y == 0.0f) return false;
  // The direction need not have unit length: t is measured in multiples of it. From y = -1 with
  // direction y = 2, the plane at 0 gives t = 0.5.
  float t = (surface.Elevation() - ray.origin.y) / ray.direction.y;
  // Written as a negation so that NaN is rejected too. A tiny direction.y can push the quotient to
  // infinity. An origin on the plane gives t = 0 and counts as a hit.
  if (!(t >= 0.0f) || !std::isfinite(t)) return false;
  hitPoint = ray.origin + ray.direction * t;
  if (!hitPoint.IsFinite()) return false;
  // floor, not a plain cast: x = -0.05 divided by 0.15 is -0.33, which belongs to tile -1, while
  // truncation would give 0.
  float tx = std::floor(hitPoint.x / _settings.TileSize);
  float tz = std::floor(hitPoint.z / _settings.TileSize);
  constexpr float kLimit = static_cast<float>(kMaxTileIndex);
  // Checked while still in float, because converting an out-of-range float to an integer is
  // undefined. A far hit is an ordinary miss here, not an exception.
  if (!(std::fabs(tx) <= kLimit && std::fabs(tz) <= kLimit)) return false;
  return surface.ContainsElement(Vector2Int{static_cast<int32_t>(tx), static_cast<int32_t>(tz)});
}

bool GameBoard::RayCast(const Ray& ray, std::shared_ptr<const Surface>& surface, Vector3& hitPoint) const {
  hitPoint = Vector3::zero();
  surface.reset();
  float best = std::numeric_limits<float>::max();
  for (const auto& candidate : _surfaces) {
    // A local is needed because the call above can write the plane's point even when it returns
    // false for a tile outside the surface. Only a confirmed, nearer hit reaches the caller; on
    // equal distance the earlier surface stays.
    Vector3 hit;
    if (!RayCast(*candidate, ray, hit)) continue;
    float d = Vector3::Distance(ray.origin, hit);
    if (d < best) {
      best = d;
      surface = candidate;
      hitPoint = hit;
    }
  }
  return surface != nullptr;
}

void GameBoard::UpdateSurfaceMesh(const Surface& surface, engine::Mesh& mesh) const {
  const float h = _settings.TileSize * 0.5f;
  std::vector<Vector3> vertices;
  std::vector<int> triangles;
  vertices.reserve(surface.Count() * 4);
  triangles.reserve(surface.Count() * 6);
  int b = 0;
  for (const GridNode& node : surface.Elements()) {
    // Uses the surface's elevation rather than the node's own, so the mesh is flat even where the
    // scanned heights differ slightly.
    Vector3 c = TileToPosition(node.Coordinates, surface.Elevation());
    vertices.push_back(c + Vector3(-h, 0.0f, -h));
    vertices.push_back(c + Vector3(h, 0.0f, -h));
    vertices.push_back(c + Vector3(h, 0.0f, h));
    vertices.push_back(c + Vector3(-h, 0.0f, h));
    // Two triangles share the diagonal from b to b + 2, and both are wound so that their normal
    // points up. For the second tile b is 4, giving 6, 5, 4 and 4, 7, 6. Tiles share no vertices,
    // so b grows by 4.
    triangles.insert(triangles.end(), {b + 2, b + 1, b, b, b + 3, b + 2});
    b += 4;
  }
  mesh.Clear();
  mesh.SetVertices(std::move(vertices));
  mesh.SetTriangles(std::move(triangles));
  mesh.Submit();
}

Vector3 GameBoard::GetClosestPointOnSurface(const Surface& surface, Vector3 reference) const {
  Vector2Int tile = CheckedTile(reference, "GetClosestPointOnSurface reference");
  // Keeps the node's own elevation, so the point can lie slightly above or below the mesh drawn
  // for the same surface.
  return GridNodeToPosition(surface.GetClosestElement(tile));
}

}  // namespace Korvel::TORVExamples::Gameboard
