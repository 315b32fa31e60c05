// Construction, tile conversions, clearing, and the two operations through which scans change
// the board: invalidating rejected nodes and merging accepted ones into the surfaces.
#include "gameboard/game_board.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace Korvel::TORVExamples::Gameboard {

namespace {

// Rejects NaN only; an infinite threshold passes this check.
void RequireNumber(float value, const char* field) {
  if (std::isnan(value)) throw std::invalid_argument(std::string(field) + " must be a number, not NaN.");
}

// The configuration checks, in order, and the spatial tree's approximate quad size.
int ValidatedQuadSize(const BoardConfiguration& settings) {
  if (settings.TileSize <= 0.0f) throw std::invalid_argument("Tile size must be greater than zero.");
  // The lowest bit also marks negative odd numbers, so -3 passes here as 3 does.
  if ((settings.KernelSize & 1) == 0) throw std::invalid_argument("Kernel size must be an odd number.");
  if (settings.MaxSlope > 40.0f) throw std::invalid_argument("MaxSlope must be less than  or equal to 40 degrees.");
  // NaN passes the comparisons above; an infinite or NaN tile size would make every tile
  // conversion undefined, and NaN thresholds would silently accept or reject everything.
  if (!std::isfinite(settings.TileSize)) throw std::invalid_argument("Tile size must be a finite number.");
  RequireNumber(settings.KernelStdDevTol, "KernelStdDevTol");
  RequireNumber(settings.MaxSlope, "MaxSlope");
  RequireNumber(settings.MinElevation, "MinElevation");
  RequireNumber(settings.StepHeight, "StepHeight");
  float quadSize = std::floor(settings.SpatialChunkSize / settings.TileSize);
  // The negated form also rejects NaN, for which both comparisons are false. The upper bound keeps
  // the cast to int below in range.
  if (!(quadSize >= 4.0f && quadSize <= static_cast<float>(1 << 30))) {
    throw std::invalid_argument("Spatial chunk size must span between 4 and 1073741824 tiles.");
  }
  return static_cast<int>(quadSize);
}

}  // namespace

// Validation runs while the tree is being initialised, so a bad configuration throws before any
// board exists.
GameBoard::GameBoard(const BoardConfiguration& settings, DownwardRayCast rayCast)
    : _settings(settings), _spatialTree(ValidatedQuadSize(settings)), _rayCast(std::move(rayCast)) {}

Vector2Int GameBoard::PositionToTile(float x, float z) const { return CheckedTile(x, z, "Position"); }

engine::Vector3 GameBoard::TileToPosition(Vector2Int tile, float elevation) const {
  const float ts = _settings.TileSize;
  // Half a tile moves the point from the tile's corner to its centre.
  return {ts * static_cast<float>(tile.x) + ts * 0.5f, elevation, ts * static_cast<float>(tile.y) + ts * 0.5f};
}

// The y of the result holds world z.
engine::Vector2 GameBoard::TileToPosition(Vector2Int tile) const {
  engine::Vector3 p = TileToPosition(tile, 0.0f);
  return {p.x, p.z};
}

engine::Vector3 GameBoard::GridNodeToPosition(const GridNode& node) const {
  return TileToPosition(node.Coordinates, node.Elevation);
}

// Height plays no part in choosing the tile, but a non-finite y is still refused.
Vector2Int GameBoard::CheckedTile(engine::Vector3 position, const char* what) const {
  if (!position.IsFinite()) throw std::invalid_argument(std::string(what) + " must be a finite position.");
  return CheckedTile(position.x, position.z, what);
}

Vector2Int GameBoard::CheckedTile(float x, float z, const char* what) const {
  if (!std::isfinite(x) || !std::isfinite(z)) {
    throw std::invalid_argument(std::string(what) + " must be a finite position.");
  }
  // Floor keeps tiles equally wide across zero: at 0.15 m, tile -1 covers -0.15 up to 0, where
  // truncation would put those points in tile 0.
  float tx = std::floor(x / _settings.TileSize);
  float tz = std::floor(z / _settings.TileSize);
  constexpr float kLimit = static_cast<float>(kMaxTileIndex);
  // Must come before the casts, because converting an out-of-range float to an integer is
  // undefined. It also catches a quotient that overflowed to infinity.
  if (!(std::fabs(tx) <= kLimit && std::fabs(tz) <= kLimit)) {
    throw std::invalid_argument(std::string(what) + " lies outside the board's tile range.");
  }
  return {static_cast<int32_t>(tx), static_cast<int32_t>(tz)};
}

// Whole tiles in a length, rounded down. A negative length is accepted and gives a negative count:
// -0.1 m at 0.15 m tiles gives -1.
int32_t GameBoard::CheckedTileCount(float metres, const char* what) const {
  if (!std::isfinite(metres)) throw std::invalid_argument(std::string(what) + " must be a finite number.");
  float tiles = std::floor(metres / _settings.TileSize);
  if (!(std::fabs(tiles) <= static_cast<float>(kMaxTileIndex))) {
    throw std::invalid_argument(std::string(what) + " exceeds the board's tile range.");
  }
  return static_cast<int32_t>(tiles);
}

// Searches in list order, so the lowest index wins; -1 means no surface holds the tile.
int GameBoard::FirstSurfaceHolding(Vector2Int tile) const {
  for (size_t i = 0; i < _surfaces.size(); ++i) {
    if (_surfaces[i]->ContainsElement(tile)) return static_cast<int>(i);
  }
  return -1;
}

void GameBoard::Clear() {
  _surfaces.clear();
  _spatialTree.Clear();
}

void GameBoard::Clear(engine::Vector3 keepNodesFromOrigin, float withinExtent) {
  if (!keepNodesFromOrigin.IsFinite()) throw std::invalid_argument("Clear origin must be a finite position.");
  if (!std::isfinite(withinExtent)) throw std::invalid_argument("Clear extent must be a finite number.");
  const float e = withinExtent;
  // Both corners are checked before anything is changed, so a throw leaves the board as it was.
  Vector2Int bottomLeft = CheckedTile(keepNodesFromOrigin.x - e, keepNodesFromOrigin.z - e, "Clear square");
  Vector2Int topRight = CheckedTile(keepNodesFromOrigin.x + e, keepNodesFromOrigin.z + e, "Clear square");
  // The x extent serves both directions; the far row and column are outside.
  Bounds square(bottomLeft, topRight.x - bottomLeft.x);
  // The kept nodes must be collected before the tree is emptied, as they refill it and also trim
  // the surfaces.
  std::vector<GridNode> toKeep = _spatialTree.Query(square);
  _spatialTree.Clear();
  _spatialTree.Insert(toKeep);
  for (const auto& surface : _surfaces) Edit(surface).Intersect(toKeep);
  RemoveEmptySurfaces();
}

// The remaining surfaces keep their order but may move to lower indices, so indices taken earlier
// are stale afterwards.
void GameBoard::RemoveEmptySurfaces() {
  std::erase_if(_surfaces, [](const std::shared_ptr<const Surface>& s) { return s->IsEmpty(); });
}

// Takes the nodes out of the tree and out of all surfaces, so the two stay in step, then drops
// surfaces left with nothing.
void GameBoard::InvalidateNodes(std::span<const GridNode> nodes) {
  _spatialTree.Remove(nodes);
  if (!nodes.empty()) {
    for (const auto& surface : _surfaces) Edit(surface).Except(nodes);
  }
  RemoveEmptySurfaces();
}

// Adds accepted nodes to the tree, then either starts a new surface or joins them to an older one.
// Overlapped surfaces that are not joined give up the new tiles, so two surfaces do not both claim
// a tile.
void GameBoard::MergeNodes(std::span<const GridNode> nodes) {
  // With the default step of 0.1 m, the tolerance is 0.2 m.
  const float tolerance = 2.0f * _settings.StepHeight;
  _spatialTree.Insert(nodes);
  auto candidate = std::make_shared<Surface>(nodes);
  std::vector<size_t> overlapping;
  for (size_t i = 0; i < _surfaces.size(); ++i) {
    if (_surfaces[i]->Overlaps(*candidate)) overlapping.push_back(i);
  }
  if (overlapping.empty()) {
    _surfaces.push_back(std::move(candidate));
    return;
  }
  // Overlapping surfaces are tried in index order, and the first that can merge becomes the
  // target.
  auto target = std::find_if(overlapping.begin(), overlapping.end(),
                             [&](size_t i) { return _surfaces[i]->CanMerge(*candidate, tolerance); });
  if (target == overlapping.end()) {
    // No older surface is similar enough, so the candidate replaces them on its own tiles and
    // stands alone.
    for (size_t i : overlapping) Edit(_surfaces[i]).Except(*candidate);
    RemoveEmptySurfaces();
    _surfaces.push_back(std::move(candidate));
    return;
  }
  Surface& merged = Edit(_surfaces[*target]);
  merged.Merge(*candidate);
  std::vector<size_t> absorbed;
  for (size_t i : overlapping) {
    if (i == *target) continue;
    Surface& other = Edit(_surfaces[i]);
    // Decided before Except alters `other`. `merged` already includes the candidate and any
    // surface absorbed earlier in this loop, so the order of the loop can affect the outcome.
    bool similar = merged.CanMerge(other, tolerance);
    // The newest scan's values win on the tiles it accepted, also when a whole older surface
    // is absorbed: that surface gives those tiles up before its other tiles move over.
    other.Except(*candidate);
    if (similar) {
      merged.Merge(other);
      absorbed.push_back(i);
    }
  }
  // Erasing from the back keeps the pending indices valid: for 1 and 3, erasing 1 first would move
  // 3 to 2.
  for (auto it = absorbed.rbegin(); it != absorbed.rend(); ++it) {
    _surfaces.erase(_surfaces.begin() + static_cast<std::ptrdiff_t>(*it));
  }
}

}  // namespace Korvel::TORVExamples::Gameboard
