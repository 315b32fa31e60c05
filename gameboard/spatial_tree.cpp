/*
 * Routes each operation on a tile to one root square: SnapToGrid finds the square's centre, GetKey
 * turns it into a number and FindRoot looks that up. Only Insert creates roots. _quads owns them
 * and fixes their order while _rootIndex stores positions in _quads, so both must change together,
 * and erasing a single root would shift the positions after it.
 */
#include "gameboard/spatial_tree.h"

#include <cmath>
#include <deque>
#include <stdexcept>

#include "engine/core/color.h"

namespace Korvel::TORVExamples::Gameboard {

namespace {

float Distance(Vector2Int a, Vector2Int b) {
  float dx = static_cast<float>(a.x - b.x);
  float dy = static_cast<float>(a.y - b.y);
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

SpatialTree::SpatialTree(int approximateQuadSize) {
  // Below 4 tiles a root's half size drops under 2 and tiles snap to roots that do not contain
  // them (at 1 it is zero); above 2^30 root sizes overflow 32-bit tiles.
  if (approximateQuadSize < 4 || approximateQuadSize > (1 << 30)) {
    throw std::invalid_argument("Spatial tree quad size must be between 4 and 1073741824 tiles.");
  }
  // The cast drops the fraction: 10 tiles give a logarithm of about 3.32, so rank 3, roots 8 wide
  // and a half size of 4.
  _initialRank = static_cast<int>(std::log(static_cast<double>(approximateQuadSize)) / std::log(2.0));
  _rootSize = 1 << _initialRank;
  _halfSize = _rootSize / 2;
}

// Truncating division counts half sizes, and adding t % 2 moves an odd count to the next even one
// away from zero. With a half size of 4, tiles -4 to 3 go to centre 0 and 4 to 11 to centre 8. The
// + 1 keeps lower edges inside: -4 becomes -3 / 4 = 0, where -4 / 4 would lead to centre -8, whose
// square ends at -5.
Vector2Int SpatialTree::SnapToGrid(Vector2Int position) const {
  auto snap = [this](int32_t v) {
    int32_t t = (v > 0 ? v : v + 1) / _halfSize;
    return (t + t % 2) * _halfSize;
  };
  return {snap(position.x), snap(position.y)};
}

// Folds the signed root indices to non-negative ones, pairs those, and puts pairs of unlike sign
// below zero, which leaves room to halve C without two roots sharing a key. With roots 8 wide,
// tile (-5, 3) has centre (-8, 0), so a = -1, b = 0, A = 1, B = 0, C = 1 and the key is -2.
int64_t SpatialTree::GetKey(Vector2Int forCoordinates) const {
  Vector2Int c = SnapToGrid(forCoordinates);
  int64_t a = c.x / _rootSize;
  int64_t b = c.y / _rootSize;
  int64_t A = a >= 0 ? 2 * a : -2 * a - 1;
  int64_t B = b >= 0 ? 2 * b : -2 * b - 1;
  int64_t C = (A >= B ? A * A + A + B : A + B * B) >> 1;
  return (a < 0) == (b < 0) ? C : -C - 1;
}

SpatialTree::Quad* SpatialTree::FindRoot(int64_t key) const {
  auto it = _rootIndex.find(key);
  return it == _rootIndex.end() ? nullptr : _quads[it->second].quad.get();
}

bool SpatialTree::Insert(std::span<const GridNode> gridNodes) {
  bool success = true;
  for (const GridNode& node : gridNodes) {
    int64_t key = GetKey(node.Coordinates);
    Quad* root = FindRoot(key);
    if (root == nullptr) {
      _rootIndex.emplace(key, _quads.size());
      _quads.push_back({key, std::make_unique<Quad>(SnapToGrid(node.Coordinates), _initialRank)});
      root = _quads.back().quad.get();
    }
    if (success) success = root->Insert(node);
  }
  return success;
}

void SpatialTree::Remove(std::span<const GridNode> gridNodes) {
  for (const GridNode& node : gridNodes) {
    // A root emptied here stays in _quads, so the positions in _rootIndex remain right.
    if (Quad* root = FindRoot(GetKey(node.Coordinates))) root->Remove(node);
  }
}

bool SpatialTree::GetElement(Vector2Int atPosition, GridNode& result) const {
  result = GridNode();
  const Quad* root = FindRoot(GetKey(atPosition));
  return root != nullptr && root->GetElement(atPosition, result);
}

std::vector<GridNode> SpatialTree::Query(const Bounds& withinBounds) const {
  std::vector<GridNode> out;
  for (const Root& root : _quads) {
    if (root.quad->Bounds().Intersects(withinBounds)) root.quad->CollectElements(withinBounds, out);
  }
  return out;
}

std::vector<GridNode> SpatialTree::Query(Vector2Int neighboursTo) const {
  if (_quads.empty()) return {};
  if (const Quad* root = FindRoot(GetKey(neighboursTo))) return root->GetNeighbours(neighboursTo);
  // Reached only with at least one root, so FindNearestQuad cannot return null here.
  std::vector<const Quad*> roots = Roots();
  return FindNearestQuad(roots, neighboursTo)->GetNeighbours(neighboursTo);
}

void SpatialTree::Clear() {
  _quads.clear();
  _rootIndex.clear();
}

const SpatialTree::Quad* SpatialTree::FindNearestQuad(std::span<const Quad* const> candidates, Vector2Int reference) {
  const Quad* nearest = nullptr;
  float best = 0.0f;
  for (const Quad* quad : candidates) {
    float d = Distance(quad->Bounds().Center(), reference);
    if (nearest == nullptr || d < best) {
      nearest = quad;
      best = d;
    }
  }
  return nearest;
}

void SpatialTree::DrawGizmos(const BoardConfiguration& settings) const {
  const engine::Color color(1.0f, 0.92156863f, 0.015686275f, 1.0f);
  std::deque<const Quad*> queue;
  for (const Root& root : _quads) queue.push_back(root.quad.get());
  while (!queue.empty()) {
    const Quad* quad = queue.front();
    queue.pop_front();
    quad->Bounds().DrawGizmos(settings.TileSize, color);
    for (const Quad& child : quad->GetChildren()) queue.push_back(&child);
  }
}

std::vector<const SpatialTree::Quad*> SpatialTree::Roots() const {
  std::vector<const Quad*> roots;
  roots.reserve(_quads.size());
  for (const Root& root : _quads) roots.push_back(root.quad.get());
  return roots;
}

size_t SpatialTree::AllocatedBytes() const {
  size_t bytes = _quads.capacity() * sizeof(Root);
  // An unordered_map node holds the pair and a next pointer; the bucket array one pointer each.
  bytes += _rootIndex.size() * (sizeof(std::pair<const int64_t, size_t>) + sizeof(void*)) +
           _rootIndex.bucket_count() * sizeof(void*);
  // Each root quad has its own allocation, so its size is added here; Quad::AllocatedBytes counts
  // only what lies below it.
  for (const Root& root : _quads) bytes += sizeof(Quad) + root.quad->AllocatedBytes();
  return bytes;
}

}  // namespace Korvel::TORVExamples::Gameboard
