// Index of every current grid node of a board by its tile: a sparse set of equal root
// squares, made on demand and keyed by a signed pairing of their indices, each the top of a
// quad tree whose leaves hold at most four nodes. A leaf splits when a fifth distinct tile
// arrives and groups of empty siblings merge back into their parent.
//
// Lifetime: the tree owns its roots, each quad owns its children; a quad's parent link does
// not own. Roots are enumerated in creation order and live until Clear(). References to quads
// and the spans they return are valid until the tree next changes.
//
// Traversal orders are part of the results: queries by square walk each root depth-first
// with an explicit stack, visiting children 3, 2, 1, 0; child 0 is the bottom-left quarter,
// 1 the top-left, 2 the bottom-right, 3 the top-right.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "gameboard/board_configuration.h"
#include "gameboard/bounds.h"
#include "gameboard/grid_node.h"

namespace Korvel::TORVExamples::Gameboard {

class SpatialTree {
 public:
  class Quad {
   public:
    // Most nodes a leaf holds before it subdivides.
    static constexpr int AtomicCapacity = 4;

    // A root of rank max(rank, 1), 2^rank tiles wide, centred on `origin`.
    Quad(Vector2Int origin, int rank);
    // A child covering `bounds`.
    Quad(const Gameboard::Bounds& bounds, int rank, Quad* parent);
    Quad(const Quad&) = delete;
    Quad& operator=(const Quad&) = delete;

    const Gameboard::Bounds& Bounds() const { return _bounds; }
    int Rank() const { return _rank; }
    const Quad* Parent() const { return _parent; }
    bool IsLeaf() const { return _children == nullptr; }
    bool HasElements() const { return _hasList && _count > 0; }
    // The four children, or an empty span for a leaf.
    std::span<const Quad> GetChildren() const;
    // The nodes of this quad's own list, in insertion order (empty for an inner quad).
    std::span<const GridNode> Elements() const { return {_elements.data(), _hasList ? _count : size_t{0}}; }

    // Places the node (replacing a stored node of the same tile); false when it found no place.
    bool Insert(const GridNode& node);
    void Remove(const GridNode& node);
    // All nodes below this quad, leaf by leaf in stack order.
    std::vector<GridNode> GetElements() const;
    // The nodes below this quad whose tiles lie in `withinBounds`, in stack order.
    std::vector<GridNode> GetElements(const Gameboard::Bounds& withinBounds) const;
    void CollectElements(const Gameboard::Bounds& withinBounds, std::vector<GridNode>& out) const;
    bool GetElement(Vector2Int atCoordinates, GridNode& result) const;
    // Candidates for a nearest search: the leaf of the tile (or the nearest leaf) if it holds
    // nodes, else what the nearest non-empty parts of its siblings hold.
    std::vector<GridNode> GetNeighbours(Vector2Int toCoordinates) const;

    // Heap bytes held below this quad (children arrays; element lists are inline).
    size_t AllocatedBytes() const;

   private:
    friend class SpatialTree;
    const Quad* FindLeaf(Vector2Int tile) const;
    Quad* FindLeaf(Vector2Int tile);
    const Quad* FindNearestLeaf(Vector2Int tile) const;
    static std::vector<GridNode> FindNearestElementsInSiblings(const Quad& leaf, Vector2Int tile);
    static void GetNearestChildrenWithElements(const Quad& quad, Vector2Int tile, const Quad*& first,
                                               const Quad*& second);
    static void MergeIfEmpty(Quad* quad);
    bool Subdivide();
    void CollectAll(std::vector<GridNode>& out) const;

    Gameboard::Bounds _bounds;
    int _rank = 1;
    Quad* _parent = nullptr;
    std::unique_ptr<std::array<Quad, 4>> _children;
    // The leaf list lives inline: a leaf never holds more than AtomicCapacity nodes.
    std::array<GridNode, AtomicCapacity> _elements{};
    uint8_t _count = 0;
    bool _hasList = true;
  };

  // `approximateQuadSize` in tiles, 4 to 2^30 (std::invalid_argument otherwise); roots are
  // 2^floor(log2(size)) tiles wide.
  explicit SpatialTree(int approximateQuadSize);

  // Inserts in order; true when every node was placed. After the first failure later nodes are
  // not inserted (their roots are still created).
  bool Insert(std::span<const GridNode> gridNodes);
  void Remove(std::span<const GridNode> gridNodes);
  bool GetElement(Vector2Int atPosition, GridNode& result) const;
  // Stored nodes whose tiles lie in the square, root by root in creation order.
  std::vector<GridNode> Query(const Bounds& withinBounds) const;
  // Stored nodes near the tile, candidates for a nearest-position search.
  std::vector<GridNode> Query(Vector2Int neighboursTo) const;
  void Clear();

  // The 64-bit key of the root that holds the tile.
  int64_t GetKey(Vector2Int forCoordinates) const;
  // The centre of the root square that holds the tile.
  Vector2Int SnapToGrid(Vector2Int position) const;
  // The candidate whose centre is nearest to `reference` (the earlier on a tie); null for none.
  static const Quad* FindNearestQuad(std::span<const Quad* const> candidates, Vector2Int reference);

  // Draws every quad's square (breadth-first from the roots) in the editor's debug view.
  void DrawGizmos(const BoardConfiguration& settings) const;

  int InitialRank() const { return _initialRank; }
  int RootSize() const { return _rootSize; }
  size_t RootCount() const { return _quads.size(); }
  // The roots in creation order.
  std::vector<const Quad*> Roots() const;
  // Heap bytes held by the tree (roots, children, the root map).
  size_t AllocatedBytes() const;

 private:
  struct Root {
    int64_t key;
    std::unique_ptr<Quad> quad;
  };
  Quad* FindRoot(int64_t key) const;

  int _initialRank;
  int _rootSize;
  int _halfSize;
  // Roots in creation order, and their positions by key.
  std::vector<Root> _quads;
  std::unordered_map<int64_t, size_t> _rootIndex;
};

}  // namespace Korvel::TORVExamples::Gameboard
