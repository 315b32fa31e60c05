#include "gameboard/surface.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace Korvel::TORVExamples::Gameboard {

namespace {

// floor((0.1 - deviation) * 100) in single precision. Deviations far outside a scan's range
// (or NaN from hand-made nodes) are clamped before the conversion so it is always defined.
// The floor is truncation corrected downwards, exact for these magnitudes and much cheaper
// than a call to floorf on processors without a rounding instruction.
int32_t WeightOf(float deviation) {
  float w = (0.1f - deviation) * 100.0f;
  if (!(w > -1.0e6f)) return std::isnan(w) ? 0 : -1000000;
  if (w > 1.0e6f) return 1000000;
  int32_t t = static_cast<int32_t>(w);
  return static_cast<float>(t) > w ? t - 1 : t;
}

float TileDistance(Vector2Int a, Vector2Int b) {
  float dx = static_cast<float>(a.x - b.x);
  float dy = static_cast<float>(a.y - b.y);
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

void Surface::ElevationSums::Add(const GridNode& node) {
  const int32_t w = WeightOf(node.Deviation);
  weights += w;
  ++count;
  weighted.Add(static_cast<float>(w) * node.Elevation);
  plain.Add(node.Elevation);
}

void Surface::ElevationSums::Remove(const GridNode& node) {
  const int32_t w = WeightOf(node.Deviation);
  weights -= w;
  --count;
  weighted.Subtract(static_cast<float>(w) * node.Elevation);
  plain.Subtract(node.Elevation);
}

float Surface::ElevationSums::Elevation() const {
  if (weights != 0) return weighted.Value() / static_cast<float>(weights);
  return count == 0 ? 0.0f : plain.Value() / static_cast<float>(count);
}

Surface::Surface(std::span<const GridNode> gridElements) {
  _nodes.reserve(gridElements.size());
  _index.Reserve(gridElements.size());
  for (const GridNode& node : gridElements) {
    if (!ContainsElement(node)) Add(node);
  }
  RecomputeElevation();
}

float Surface::CalculateElevation(std::span<const GridNode> nodes) {
  ElevationSums sums;
  for (const GridNode& node : nodes) sums.Add(node);
  return sums.Elevation();
}

void Surface::Merge(const Surface& other) {
  if (&other == this) {
    RecomputeElevation();
    return;
  }
  for (const GridNode& node : other.Elements()) RemoveTile(node.Coordinates);
  for (const GridNode& node : other.Elements()) Add(node);
  CompactIfSparse();
  RecomputeElevation();
}

bool Surface::CanMerge(const Surface& other, float elevationTreshold) const {
  // A: the other's nodes on shared tiles; B: this surface's nodes there. The sums are exact,
  // so neither depends on the order the tiles are met in.
  ElevationSums theirs, mine;
  for (const GridNode& node : other.Elements()) {
    int32_t slot = _index.Find(node.Coordinates);
    if (slot < 0) continue;
    theirs.Add(node);
    mine.Add(_nodes[static_cast<size_t>(slot)]);
  }
  if (theirs.count == 0) return false;
  float a = theirs.Elevation();
  float b = mine.Elevation();
  return std::fabs(a - b) <= elevationTreshold && std::fabs(a - _elevation) < elevationTreshold;
}

bool Surface::Overlaps(const Surface& other) const {
  const Surface& small = other._count < _count ? other : *this;
  const Surface& large = &small == this ? other : *this;
  for (const GridNode& node : small.Elements()) {
    if (large.ContainsElement(node.Coordinates)) return true;
  }
  return false;
}

void Surface::Except(const Surface& other) {
  if (&other == this) {
    Except(std::span<const GridNode>(std::vector<GridNode>(Elements().begin(), Elements().end())));
    return;
  }
  for (const GridNode& node : other.Elements()) RemoveTile(node.Coordinates);
  CompactIfSparse();
}

void Surface::Except(std::span<const GridNode> nodes) {
  for (const GridNode& node : nodes) RemoveTile(node.Coordinates);
  CompactIfSparse();
}

void Surface::Intersect(std::span<const GridNode> nodes) {
  TileIndex keep;
  keep.Reserve(nodes.size());
  for (const GridNode& node : nodes) keep.Set(node.Coordinates, 0);
  for (size_t slot = 0; slot < _nodes.size(); ++slot) {
    if (_alive[slot] && keep.Find(_nodes[slot].Coordinates) < 0) RemoveTile(_nodes[slot].Coordinates);
  }
  CompactIfSparse();
}

GridNode Surface::GetClosestElement(Vector2Int reference) const {
  if (_count == 0) throw std::invalid_argument("Cannot find the closest element of an empty surface.");
  auto elements = Elements();
  auto it = elements.begin();
  GridNode best = *it;
  float bestDistance = TileDistance(best.Coordinates, reference);
  for (++it; it != elements.end(); ++it) {
    float d = TileDistance(it->Coordinates, reference);
    if (d < bestDistance) {
      bestDistance = d;
      best = *it;
    }
  }
  return best;
}

size_t Surface::AllocatedBytes() const {
  return _nodes.capacity() * sizeof(GridNode) + _alive.capacity() / 8 + _index.AllocatedBytes();
}

void Surface::Add(const GridNode& node) {
  _index.Set(node.Coordinates, static_cast<int32_t>(_nodes.size()));
  _nodes.push_back(node);
  _alive.push_back(true);
  _sums.Add(node);
  ++_count;
}

void Surface::RemoveTile(Vector2Int tile) {
  int32_t slot = _index.Find(tile);
  if (slot < 0) return;
  _index.Erase(tile);
  _alive[static_cast<size_t>(slot)] = false;
  _sums.Remove(_nodes[static_cast<size_t>(slot)]);
  --_count;
}

void Surface::CompactIfSparse() {
  size_t dead = _nodes.size() - _count;
  if (dead <= 32 || dead <= _count) return;
  // Removal leaves holes so that it is O(1); once holes outnumber nodes the list is packed in
  // order and the index rebuilt, which keeps the enumeration order.
  size_t write = 0;
  for (size_t read = 0; read < _nodes.size(); ++read) {
    if (_alive[read]) _nodes[write++] = _nodes[read];
  }
  _nodes.resize(write);
  _alive.assign(write, true);
  _index.Clear();
  for (size_t slot = 0; slot < _nodes.size(); ++slot) _index.Set(_nodes[slot].Coordinates, static_cast<int32_t>(slot));
  if (_count == 0) {
    _sums = ElevationSums();
    std::vector<GridNode>().swap(_nodes);
    std::vector<bool>().swap(_alive);
    _index.Release();
  }
}

void Surface::RecomputeElevation() { _elevation = _sums.Elevation(); }

}  // namespace Korvel::TORVExamples::Gameboard
