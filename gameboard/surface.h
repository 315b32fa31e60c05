// A surface: a set of board tiles at roughly one height, within which a path may walk
// anywhere. Surfaces are made and changed by the board's scans (GameBoard owns them through
// shared pointers; callers get const views).
//
// The set holds one node per tile (node equality is by tile). It enumerates its nodes in
// insertion order; removing a node keeps the order of the rest, and a node that is removed
// and added again moves to the end. Everything that depends on the set's order (the closest
// element on a tie, the display mesh, ray casts, path tracing) follows this order.
//
// Elevation is recomputed by the constructor and Merge only; Except and Intersect leave it.
// The surface keeps exact running sums of its nodes' weights and elevations as nodes come and
// go, so recomputing costs nothing and a change costs by the tiles it touches, not by the
// surface's size; the sums are exact, so the result does not depend on the nodes' order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

#include "gameboard/exact_float_sum.h"
#include "gameboard/grid_node.h"
#include "gameboard/tile_index.h"

namespace Korvel::TORVExamples::Gameboard {

class Surface : public std::enable_shared_from_this<Surface> {
 public:
  // Forward range over the live nodes in enumeration order. Invalidated by any change.
  class ElementRange {
   public:
    class Iterator {
     public:
      using iterator_category = std::forward_iterator_tag;
      using value_type = GridNode;
      using difference_type = std::ptrdiff_t;
      using pointer = const GridNode*;
      using reference = const GridNode&;

      Iterator() = default;
      const GridNode& operator*() const { return _surface->_nodes[_slot]; }
      const GridNode* operator->() const { return &_surface->_nodes[_slot]; }
      Iterator& operator++() {
        ++_slot;
        Skip();
        return *this;
      }
      Iterator operator++(int) {
        Iterator copy = *this;
        ++*this;
        return copy;
      }
      bool operator==(const Iterator& o) const { return _slot == o._slot; }

     private:
      friend class ElementRange;
      Iterator(const Surface* surface, size_t slot) : _surface(surface), _slot(slot) { Skip(); }
      void Skip() {
        while (_slot < _surface->_nodes.size() && !_surface->_alive[_slot]) ++_slot;
      }
      const Surface* _surface = nullptr;
      size_t _slot = 0;
    };

    Iterator begin() const { return Iterator(_surface, 0); }
    Iterator end() const { return Iterator(_surface, _surface->_nodes.size()); }
    size_t size() const { return _surface->_count; }
    bool empty() const { return _surface->_count == 0; }

   private:
    friend class Surface;
    explicit ElementRange(const Surface* surface) : _surface(surface) {}
    const Surface* _surface;
  };

  // The set of the given nodes (of several nodes with one tile, the first stays); Elevation is
  // computed from them.
  explicit Surface(std::span<const GridNode> gridElements);
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  // Weighted mean elevation of the nodes (see CalculateElevation).
  float Elevation() const { return _elevation; }
  bool IsEmpty() const { return _count == 0; }
  size_t Count() const { return _count; }
  ElementRange Elements() const { return ElementRange(this); }

  bool ContainsElement(const GridNode& gridCell) const { return _index.Find(gridCell.Coordinates) >= 0; }
  bool ContainsElement(Vector2Int tile) const { return _index.Find(tile) >= 0; }

  // Takes over `other`'s nodes (its values win on shared tiles) and recomputes Elevation.
  void Merge(const Surface& other);
  // Whether `other` shares tiles with this surface at a similar height: with A = other's nodes
  // on shared tiles and B = this surface's nodes there, |E(A) - E(B)| <= threshold and
  // |E(A) - Elevation| < threshold.
  bool CanMerge(const Surface& other, float elevationTreshold) const;
  bool Overlaps(const Surface& other) const;
  // Remove the given tiles / keep only the given tiles. Elevation is not recomputed.
  void Except(const Surface& other);
  void Except(std::span<const GridNode> nodes);
  void Intersect(std::span<const GridNode> nodes);
  // The node nearest to `reference` (Euclidean tile distance); the earliest wins a tie.
  // Throws std::invalid_argument for an empty surface.
  GridNode GetClosestElement(Vector2Int reference) const;

  // Sum of w * Elevation over sum of w, with w = floor((0.1 - Deviation) * 100) in single
  // precision and each product w * Elevation a float; the sums are exact and rounded once:
  // flat windows weigh 10, rough ones little, zero or negative. When the weights
  // sum to zero (all nodes with a deviation of about 0.1, or weights cancelling) the plain mean
  // of the elevations is returned instead, and 0 for no nodes, so the result is always a number.
  static float CalculateElevation(std::span<const GridNode> nodes);

  // Cells: dense indices of the surface's tiles, below CellCount() and stable until the next
  // change, with neighbouring tiles mostly in neighbouring cells. Path searches index their
  // per-tile state by cell. CellOf gives -1 for a tile the surface does not hold.
  int32_t CellOf(Vector2Int tile) const { return _index.FindCell(tile); }
  size_t CellCount() const { return _index.CellCount(); }
  // CellOf for the eight tiles `tile + offsets[i]` (offsets within one tile) at once, given
  // `cell` = CellOf(tile) >= 0.
  void CellsAround(int32_t cell, const Vector2Int (&offsets)[8], int32_t (&cells)[8]) const {
    _index.CellsAround(cell, offsets, cells);
  }

  // Heap bytes held by this surface (node list, liveness bits, tile index).
  size_t AllocatedBytes() const;

 private:
  // Exact sums over a set of nodes, from which its elevation follows.
  struct ElevationSums {
    int64_t weights = 0;
    size_t count = 0;
    ExactFloatSum weighted;  // of float(w) * Elevation
    ExactFloatSum plain;     // of Elevation, for when the weights sum to zero

    void Add(const GridNode& node);
    void Remove(const GridNode& node);
    float Elevation() const;
  };

  void Add(const GridNode& node);
  void RemoveTile(Vector2Int tile);
  void CompactIfSparse();
  void RecomputeElevation();

  std::vector<GridNode> _nodes;
  std::vector<bool> _alive;
  TileIndex _index;
  size_t _count = 0;
  ElevationSums _sums;
  float _elevation = 0.0f;
};

}  // namespace Korvel::TORVExamples::Gameboard
