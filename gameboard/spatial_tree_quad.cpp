// The quads of the spatial tree: insertion with subdivision, removal with merging back, and
// the traversals behind the tree's queries.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/core/log.h"
#include "gameboard/spatial_tree.h"

namespace Korvel::TORVExamples::Gameboard {

namespace {

float Distance(Vector2Int a, Vector2Int b) {
  float dx = static_cast<float>(a.x - b.x);
  float dy = static_cast<float>(a.y - b.y);
  return std::sqrt(dx * dx + dy * dy);
}

// Depth-first stack for the traversals: a quad at depth d leaves at most 3 siblings pending per
// level above it, and ranks stay below 31, so 128 entries never overflow.
template <class T>
class QuadStack {
 public:
  void Push(T* quad) { _items[_size++] = quad; }
  T* Pop() { return _items[--_size]; }
  bool Empty() const { return _size == 0; }

 private:
  std::array<T*, 128> _items{};
  size_t _size = 0;
};

}  // namespace

using Quad = SpatialTree::Quad;

// Rank 1 is the smallest square, 2 tiles wide, so size / 2 is never zero. Origin (8, 0) with rank
// 3 gives size 8 and bottom-left (4, -4), covering x 4 to 11 and y -4 to 3.
Quad::Quad(Vector2Int origin, int rank) : _rank(std::max(rank, 1)) {
  int size = 1 << _rank;
  _bounds = Gameboard::Bounds({origin.x - size / 2, origin.y - size / 2}, size);
}

Quad::Quad(const Gameboard::Bounds& bounds, int rank, Quad* parent) : _bounds(bounds), _rank(rank), _parent(parent) {}

std::span<const Quad> Quad::GetChildren() const {
  if (_children == nullptr) return {};
  return {_children->data(), _children->size()};
}

// A tile outside is refused, a leaf takes the node or splits, and an inner quad offers it to its
// children until one accepts. The search for an equal node comes before the capacity check, so
// updating a node in a full leaf does not split it.
bool Quad::Insert(const GridNode& node) {
  if (!_bounds.ContainsPoint(node.Coordinates)) return false;
  if (IsLeaf()) {
    for (size_t i = 0; i < _count; ++i) {
      if (_elements[i] == node) {
        _elements[i] = node;
        return true;
      }
    }
    if (_count < AtomicCapacity) {
      _elements[_count++] = node;
      return true;
    }
    // A rank 1 leaf covers 2 x 2 = 4 tiles, as many as its list holds, so distinct tiles never
    // need the split that Subdivide refuses at that rank.
    if (!Subdivide()) return false;
  }
  for (Quad& child : *_children) {
    if (child.Insert(node)) return true;
  }
  return false;
}

bool Quad::Subdivide() {
  if (_rank <= 1) return false;
  int half = _bounds.Size / 2;
  Vector2Int o = _bounds.BottomLeft();
  Quad* self = this;
  // Quad can be neither copied nor moved, so the four are constructed in place inside the new
  // array. FindLeaf computes an index into this order, so the two must stay in step.
  _children.reset(new std::array<Quad, 4>{
      Quad(Gameboard::Bounds({o.x, o.y}, half), _rank - 1, self),
      Quad(Gameboard::Bounds({o.x, o.y + half}, half), _rank - 1, self),
      Quad(Gameboard::Bounds({o.x + half, o.y}, half), _rank - 1, self),
      Quad(Gameboard::Bounds({o.x + half, o.y + half}, half), _rank - 1, self),
  });
  size_t sorted = 0;
  for (Quad& child : *_children) {
    for (size_t i = 0; i < _count; ++i) {
      // Insert refuses a node outside the child, so each node is counted once. All four may land
      // in one child, which is then just full; the node that caused the split goes in afterwards
      // and may split that child again.
      if (child.Insert(_elements[i])) ++sorted;
    }
  }
  if (sorted == _count) {
    _hasList = false;
    _count = 0;
    return true;
  }
  engine::Log::Current().Error("Quad failed to sort its elements during subdivision.");
  return false;
}

void Quad::Remove(const GridNode& node) {
  Quad* leaf = FindLeaf(node.Coordinates);
  if (leaf == nullptr) return;
  auto begin = leaf->_elements.begin();
  auto end = begin + leaf->_count;
  auto it = std::find(begin, end, node);
  if (it == end) return;
  // Shifting closes the gap and keeps insertion order; the leftover entry past the new _count is
  // no longer read.
  std::move(it + 1, end, it);
  --leaf->_count;
  if (!leaf->HasElements() && leaf->_parent != nullptr) MergeIfEmpty(leaf->_parent);
}

// Climbs from the parent of an emptied leaf and stops at the first quad with a child that is split
// or holds nodes. Resetting _children destroys the leaf Remove came from, so Remove must not touch
// it after this call.
void Quad::MergeIfEmpty(Quad* quad) {
  while (quad != nullptr && !quad->IsLeaf()) {
    for (const Quad& child : *quad->_children) {
      if (!child.IsLeaf() || child.HasElements()) return;
    }
    quad->_children.reset();
    quad->_hasList = true;
    quad->_count = 0;
    quad = quad->_parent;
  }
}

// Children partition their parent exactly, so the depth-first search for the leaf holding a
// tile always follows the single child that contains it.
const Quad* Quad::FindLeaf(Vector2Int tile) const {
  const Quad* quad = this;
  if (!quad->_bounds.ContainsPoint(tile)) return nullptr;
  while (!quad->IsLeaf()) {
    Vector2Int o = quad->_bounds.BottomLeft();
    int half = quad->_bounds.Size / 2;
    // For a square at (0, 0) of size 8, tile (5, 2) reaches the upper half in x only, giving index
    // 2, the bottom-right child.
    size_t index = (tile.x >= o.x + half ? 2 : 0) + (tile.y >= o.y + half ? 1 : 0);
    quad = &(*quad->_children)[index];
  }
  return quad;
}

Quad* Quad::FindLeaf(Vector2Int tile) { return const_cast<Quad*>(std::as_const(*this).FindLeaf(tile)); }

bool Quad::GetElement(Vector2Int atCoordinates, GridNode& result) const {
  result = GridNode();
  const Quad* leaf = FindLeaf(atCoordinates);
  if (leaf == nullptr) return false;
  for (const GridNode& node : leaf->Elements()) {
    if (node.Coordinates == atCoordinates) {
      result = node;
      return true;
    }
  }
  return false;
}

std::vector<GridNode> Quad::GetElements() const {
  std::vector<GridNode> out;
  CollectAll(out);
  return out;
}

void Quad::CollectAll(std::vector<GridNode>& out) const {
  QuadStack<const Quad> stack;
  stack.Push(this);
  while (!stack.Empty()) {
    const Quad* quad = stack.Pop();
    if (quad->IsLeaf()) {
      out.insert(out.end(), quad->Elements().begin(), quad->Elements().end());
      continue;
    }
    for (const Quad& child : *quad->_children) stack.Push(&child);
  }
}

std::vector<GridNode> Quad::GetElements(const Gameboard::Bounds& withinBounds) const {
  std::vector<GridNode> out;
  CollectElements(withinBounds, out);
  return out;
}

// Appends to out without clearing it, so SpatialTree::Query can collect several roots in one
// vector. Intersects prunes whole quads, but a leaf may be only partly covered, so its tiles are
// tested one by one.
void Quad::CollectElements(const Gameboard::Bounds& withinBounds, std::vector<GridNode>& out) const {
  QuadStack<const Quad> stack;
  stack.Push(this);
  while (!stack.Empty()) {
    const Quad* quad = stack.Pop();
    if (!quad->_bounds.Intersects(withinBounds)) continue;
    if (!quad->IsLeaf()) {
      for (const Quad& child : *quad->_children) stack.Push(&child);
      continue;
    }
    for (const GridNode& node : quad->Elements()) {
      if (withinBounds.ContainsPoint(node.Coordinates)) out.push_back(node);
    }
  }
}

// The leaf is never null: FindLeaf runs only for a tile inside, and FindNearestLeaf ends at a
// leaf. An empty root leaf has no siblings, so the result is then empty.
std::vector<GridNode> Quad::GetNeighbours(Vector2Int toCoordinates) const {
  const Quad* leaf = _bounds.ContainsPoint(toCoordinates) ? FindLeaf(toCoordinates) : FindNearestLeaf(toCoordinates);
  if (leaf->HasElements()) return {leaf->Elements().begin(), leaf->Elements().end()};
  return FindNearestElementsInSiblings(*leaf, toCoordinates);
}

// Takes the child with the nearest centre at each level and never backtracks, so it can end at an
// empty leaf.
const Quad* Quad::FindNearestLeaf(Vector2Int tile) const {
  const Quad* quad = this;
  while (!quad->IsLeaf()) {
    const Quad* nearest = nullptr;
    float best = std::numeric_limits<float>::max();
    for (const Quad& child : *quad->_children) {
      float d = Distance(child._bounds.Center(), tile);
      if (nearest == nullptr || d < best) {
        nearest = &child;
        best = d;
      }
    }
    quad = nearest;
  }
  return quad;
}

std::vector<GridNode> Quad::FindNearestElementsInSiblings(const Quad& leaf, Vector2Int tile) {
  std::vector<GridNode> out;
  if (leaf._parent == nullptr) return out;
  QuadStack<const Quad> stack;
  for (const Quad& sibling : *leaf._parent->_children) {
    if (&sibling != &leaf) stack.Push(&sibling);
  }
  while (!stack.Empty()) {
    const Quad* quad = stack.Pop();
    if (!quad->IsLeaf()) {
      const Quad* first = nullptr;
      const Quad* second = nullptr;
      GetNearestChildrenWithElements(*quad, tile, first, second);
      // The second child is popped first, so nodes from the farther one come earlier in the
      // result.
      if (first != nullptr) stack.Push(first);
      if (second != nullptr) stack.Push(second);
    } else if (quad->HasElements()) {
      out.insert(out.end(), quad->Elements().begin(), quad->Elements().end());
    }
  }
  return out;
}

// Keeps the two smallest centre distances in one pass: with 5, 3 and 4, the 5 starts as first, 3
// pushes it to second, and 4 replaces it there. With a single candidate, second stays null.
void Quad::GetNearestChildrenWithElements(const Quad& quad, Vector2Int tile, const Quad*& first, const Quad*& second) {
  first = second = nullptr;
  float firstDistance = std::numeric_limits<float>::max();
  float secondDistance = std::numeric_limits<float>::max();
  for (const Quad& child : quad.GetChildren()) {
    // A split child counts as non-empty without a look inside, which relies on MergeIfEmpty
    // turning a quad of four empty leaves back into a leaf.
    if (child.IsLeaf() && !child.HasElements()) continue;
    float d = Distance(child._bounds.Center(), tile);
    if (d < firstDistance) {
      second = first;
      secondDistance = firstDistance;
      first = &child;
      firstDistance = d;
    } else if (d < secondDistance) {
      second = &child;
      secondDistance = d;
    }
  }
}

size_t Quad::AllocatedBytes() const {
  if (_children == nullptr) return 0;
  size_t bytes = sizeof(std::array<Quad, 4>);
  for (const Quad& child : *_children) bytes += child.AllocatedBytes();
  return bytes;
}

}  // namespace Korvel::TORVExamples::Gameboard
