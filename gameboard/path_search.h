// The best-first searches behind GameBoard::CalculatePath, with buffers that are kept between
// calls so that a search in steady state allocates nothing per expanded node (only the
// returned path).
//
// The open list keeps the order of Utils::InsertIntoSortedList (see OpenList). Nodes are
// found by tile through the surfaces' cells (a dense array that each search leaves for the
// next to reset: every entry it touched belongs to one of its records) and, for nodes in gaps,
// a hash table cleared by a generation stamp.
//
// Not thread-safe: one search at a time, on the thread that owns the board.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "gameboard/agent_configuration.h"
#include "gameboard/open_list.h"
#include "gameboard/surface.h"
#include "gameboard/vector2_int.h"
#include "gameboard/waypoint.h"

namespace Korvel::TORVExamples::Gameboard {

class PathSearch {
 public:
  // The eight neighbours of a tile, in the fixed order every search's tie-breaks rely on.
  static constexpr Vector2Int kNeighbourOffsets[8] = {{1, 0},  {-1, 0}, {0, 1},   {0, -1},
                                                      {-1, 1}, {1, 1},  {-1, -1}, {1, -1}};

  // Search confined to `surface` (which must be owned by a shared pointer). Returns the path to
  // the destination, or to the expanded tile nearest to it; `closestCoordinateToDestination`
  // receives the tile the path ends on (the source for an empty path).
  std::vector<Waypoint> OnSurface(const Surface& surface, Vector2Int source, Vector2Int destination, float tileSize,
                                  Vector2Int& closestCoordinateToDestination);

  // One search over all `surfaces` and the gaps between them, charging the agent's penalty for
  // leaving a surface or changing height. `startSurfaceIndex` is the start surface's position
  // in `surfaces`.
  std::vector<Waypoint> Global(std::span<const std::shared_ptr<const Surface>> surfaces, size_t startSurfaceIndex,
                               Vector2Int source, Vector2Int destination, const AgentConfiguration& agent,
                               float tileSize);

  // Nodes taken from the open list by the last search.
  size_t ExpandedCount() const { return _expanded; }

 private:
  // One generated node. Path nodes are rebuilt from records only when a path is traced, so a
  // record stays small (the searched tiles' records are written once each).
  struct Record {
    Vector2Int tile;
    int32_t parent;  // record index, -1 for the start
    int32_t costToThis;
    float costToGoal;
    float elevation;
    int32_t surfaceIndex;  // position of the node's surface in the searched list, -1 in a gap
    int32_t offRun;        // AggregateOffSurface
    int32_t denseKey;      // the node's entry in _slots, -1 in a gap
    uint32_t closed;       // for nodes in gaps; surface nodes keep it in _slots
  };
  // Search state of a surface tile, by dense key: what the open and closed checks read, packed
  // so that one neighbour test touches one cache line.
  struct SlotState {
    int32_t record = -1;
    float cost = 0.0f;
    float toGoal = 0.0f;  // the tile's CostToGoal, kept once it has a record
    uint32_t closed = 0;
  };

  // Tile to record for nodes in gaps (or a marker for a gap tile without one); cleared in O(1)
  // by bumping the stamp.
  class StampedTileTable {
   public:
    int32_t Find(Vector2Int tile) const;
    void Set(Vector2Int tile, int32_t value);
    void NewGeneration();

   private:
    struct Slot {
      int32_t x;
      int32_t y;
      int32_t value;
      uint32_t stamp;
    };
    size_t Home(Vector2Int tile) const;
    void Rehash(size_t capacity);
    std::vector<Slot> _slots;
    size_t _mask = 0;
    int _shift = 63;
    size_t _size = 0;
    uint32_t _stamp = 1;
  };

  void Begin(size_t denseSize);
  SlotState& Slot(size_t key) { return _slots[key]; }
  int32_t AddRecord(const Record& record) {
    if (_recordCount == _records.size()) _records.resize(std::max<size_t>(1024, 2 * _records.size()));
    _records[_recordCount] = record;
    return static_cast<int32_t>(_recordCount++);
  }
  const Surface* SurfaceAt(int32_t index) const {
    return index < 0 ? nullptr : (_single != nullptr ? _single : _searched[static_cast<size_t>(index)].get());
  }
  // Waypoints from the start to the record `last` (which need not be stored yet, as for the
  // destination, found before it would be recorded).
  std::vector<Waypoint> Trace(const Record& last, float tileSize) const;

  // Records of the current search are [0, _recordCount); the vector only grows.
  std::vector<Record> _records;
  size_t _recordCount = 0;
  OpenList _open;
  std::vector<SlotState> _slots;
  std::vector<int32_t> _surfaceBase;
  const Surface* _single = nullptr;
  std::span<const std::shared_ptr<const Surface>> _searched;
  StampedTileTable _gapRecords;
  size_t _expanded = 0;
};

}  // namespace Korvel::TORVExamples::Gameboard
